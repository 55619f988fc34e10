#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Licence lines: every source file of the tree (tracked or new, not ignored)
# names its licence in its first line: "// SPDX-License-Identifier: MIT" in
# C++ sources and headers, "# SPDX-License-Identifier: MIT" in shell, CMake,
# bash, fish and zsh files (the line after the shebang where there is one,
# and after the #compdef line that a zsh completion must begin with), and
# '.\" SPDX-License-Identifier: MIT' in manual pages. Lists every file
# without it.
set -euo pipefail
cd "$(dirname "$0")/../.."
spdx='SPDX-License-Identifier: MIT'

# The line that must hold the licence: the first, or the second after "#!"
# or "#compdef".
licence_line() {
  local first
  IFS= read -r first <"$1" || true
  if [[ $first == '#!'* || $first == '#compdef '* ]]; then
    sed -n 2p "$1"
  else
    printf '%s\n' "$first"
  fi
}

missing=()
checked=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  expected=
  case "$file" in
    *.cc | *.h) expected="// $spdx" ;;
    *CMakeLists.txt | *.cmake | *.sh | *.bash | *.fish) expected="# $spdx" ;;
    *.[1-9]) expected=".\\\" $spdx" ;;
    *)
      # Scripts without an extension: tools/test, .ci/run and the like, and
      # zsh completions.
      if head -c 2 "$file" | grep -q '^#!' ||
        head -n 1 "$file" | grep -q '^#compdef '; then
        expected="# $spdx"
      fi ;;
  esac
  [ -n "$expected" ] || continue
  checked=$((checked + 1))
  [ "$(licence_line "$file")" = "$expected" ] || missing+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard | sort -z)

if [ "${#missing[@]}" -gt 0 ]; then
  echo "no \"$spdx\" line at the top of:"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
echo "licence lines present ($checked files)"
