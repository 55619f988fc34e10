# SPDX-License-Identifier: MIT
# fish completion for zapFiles: its two switches (only the letter after "-"
# counts, so the long spellings fish would make up from the manual are left
# out). File specs complete as files.
complete -c zapFiles -s d -d 'Dangerous mode: delete without asking'
complete -c zapFiles -s s -d 'Silent mode: no line for each file deleted'
