#!/usr/bin/env bash
# Installs the Node test peers. Every direct dependency is pinned to an exact
# version in package.json (the Solana packages pin their own siblings exactly
# too); npm resolves the rest. `npm install` rather than `npm ci`: litesvm lists
# platform packages that were never published except for Linux x64.
set -euo pipefail
cd "$(dirname "$0")"
[[ -f package.json ]] || exit 0
stamp=node_modules/.velkor-installed
if [[ ! -f "$stamp" ]] || [[ package.json -nt "$stamp" ]]; then
  npm install --no-audit --no-fund --no-package-lock --loglevel=error
  touch "$stamp"
fi
