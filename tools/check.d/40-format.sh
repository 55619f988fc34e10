#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formatting: every C++ source and header of the tree must already be as
# clang-format (with the repository's .clang-format) would write it. Only
# checks; to fix, run the same list through `clang-format -i`.
# CLANG_FORMAT picks the binary (default clang-format).
set -euo pipefail
cd "$(dirname "$0")/../.."
format=${CLANG_FORMAT:-clang-format}

mapfile -d '' files < <(find frame platform run tests bench fuzz \
  -type f \( -name '*.cc' -o -name '*.h' \) -print0 2>/dev/null | sort -z)
if [ "${#files[@]}" -eq 0 ]; then
  echo "no sources found" >&2
  exit 1
fi
if ! "$format" --dry-run -Werror --style=file "${files[@]}"; then
  echo "formatting differs; fix with: $format -i <the files above>"
  exit 1
fi
echo "formatting clean (${#files[@]} files)"
