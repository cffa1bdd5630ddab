#!/usr/bin/env bash
# Installs the Debian packages the table generators read. Only needed to regenerate
# the tables; neither the build nor the program uses them.
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get install -y python3 python3-jieba unicode-data opencc
