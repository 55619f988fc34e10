# SPDX-License-Identifier: MIT
# fish completion for zapFiles: its two switches (there are no long ones:
# any other word after "-" is an unknown parameter). File specs complete as
# files.
complete -c zapFiles -s d -d 'Dangerous mode: delete without asking'
complete -c zapFiles -s s -d 'Silent mode: no line for each file deleted'
