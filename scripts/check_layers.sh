#!/usr/bin/env bash
# Fails when a file of src/ includes a folder above its own. From the bottom:
# numerics, platform, core, then input and criteria (side by side, apart), linking, equating,
# driver.
set -euo pipefail
cd "$(dirname "$0")/../src"
rank() {
  case "$1" in
    numerics) echo 0 ;; platform) echo 1 ;; core) echo 2 ;;
    input | criteria) echo 3 ;; linking) echo 4 ;; equating) echo 5 ;; driver) echo 6 ;; *) echo 99 ;;
  esac
}
status=0
while IFS=: read -r file _ include; do
  own=${file%%/*}
  target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$include")
  [ "$target" = "$own" ] && continue
  if [ "$(rank "$own")" = 99 ] || [ "$(rank "$target")" -ge "$(rank "$own")" ]; then
    echo "layer violation: $file includes $target/ ($include)"
    status=1
  fi
done < <(grep -rnE '^#include "[^/"]+/' --include='*.h' --include='*.cpp' . | sed 's#^\./##')
[ "$status" = 0 ] && echo "layers: every include points down"
exit "$status"
