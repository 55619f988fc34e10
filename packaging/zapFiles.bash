# SPDX-License-Identifier: MIT
# bash completion for zapFiles: its two switches after "-" (there are no
# long ones); everything else completes as file names, as bash does by
# itself.
_zapFiles() {
  local word=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if [[ $word == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-d -s' -- "$word")
  fi
}
complete -o default -F _zapFiles zapFiles
