// SPDX-License-Identifier: MIT
// How the two halves of the fake platform reset each other.
#ifndef ZAP_TESTS_FAKE_FAKE_INTERNAL_H
#define ZAP_TESTS_FAKE_FAKE_INTERNAL_H

namespace fake {
void ResetConsole();
void ResetTree();
}  // namespace fake

#endif
