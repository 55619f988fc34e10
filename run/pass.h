// The deletion pass over all file specs.
#ifndef ZAP_RUN_PASS_H
#define ZAP_RUN_PASS_H

// Searches every file spec in order and deletes each file found, asking
// first while CONFIRM is on. Ends the program itself with status 5 when the
// user quits, 6 when a file fails the check before its erase, and through
// the run-time error exit when a close or an erase fails.
void DELETETHEFILES();

#endif
