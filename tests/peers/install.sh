#!/usr/bin/env bash
# Installs the Node test peers from the committed lock file. `npm install`
# rather than `npm ci`: litesvm's lock lists platform packages that were never
# published except for Linux x64, and `npm ci` refuses such a lock.
set -euo pipefail
cd "$(dirname "$0")"
[[ -f package.json ]] || exit 0
if [[ ! -d node_modules ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm install --no-audit --no-fund --loglevel=error
fi
