#!/usr/bin/env bash
# The manual pages and the bash completion stay true to the programs: the
# pages render without warnings, and the options (with their values) of
# "glyphora-cli --help" and "glyphora --help" are exactly those the pages
# describe and the completion offers, and those of --help are every option
# the commands take ("glyphora-cli COMMAND --help", made by the parser). The completion also offers the files
# each command reads.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

make_work_dir
work=$WORK
man_dir=$SOURCE_DIR/docs/man
completion=$SOURCE_DIR/packaging/bash-completion/glyphora-cli

for page in glyphora glyphora-cli; do
  warnings=$(groff -man -z -ww "$man_dir/$page.1" 2>&1)
  [[ -z $warnings ]] || fail "$page.1: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=250 man -l "$man_dir/$page.1" 2>/dev/null | col -b >"$work/$page.txt"
done
"$BUILD_DIR/bin/glyphora-cli" --help >"$work/cli-help.txt"
for command in rasterize vectorize assets profiles; do
  "$BUILD_DIR/bin/glyphora-cli" "$command" --help >"$work/$command-help.txt"
done
env -u DISPLAY -u QT_QPA_PLATFORM "$BUILD_DIR/bin/glyphora" --help >"$work/window-help.txt"

# What bash would complete after LINE (the words so far, then the one being typed).
cat >"$work/complete.sh" <<'SH'
source /usr/share/bash-completion/bash_completion
source "$1"
cd "$2"
COMP_LINE=$3
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
_glyphora_cli glyphora-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
SH
mkdir -p "$work/files/folder"
touch "$work/files/"{a.svg,B.SVG,c.png,d.JPG,e.tif,f.webp,notes.txt}

python3 - "$work" "$completion" <<'PY'
import re, subprocess, sys
work, completion = sys.argv[1], sys.argv[2]
failures = []

def complete(line):
    out = subprocess.run(['bash', f'{work}/complete.sh', completion, f'{work}/files', line],
                         capture_output=True, text=True, check=True).stdout
    return set(out.split())

def check(what, got, expected):
    if got != expected:
        failures.append(f'{what}: expected {sorted(expected)}, got {sorted(got)}')

# glyphora-cli --help: one block per command, its options with their values.
help_text = open(f'{work}/cli-help.txt').read()
commands = {}
current = None
for line in help_text.splitlines():
    m = re.match(r'  glyphora-cli (\w[\w-]*)', line)
    if m:
        current = commands.setdefault(m.group(1), {})
    elif not line.startswith('        '):
        current = None
    if current is None:
        continue
    for opt, values in re.findall(r'\[(--[a-z-]+)(?: ([a-z0-9|-]+|[A-Z][A-Za-z/]*))?\]', line):
        current[opt] = set(values.split('|')) if '|' in values else set()
check('commands in --help', set(commands),
      {'rasterize', 'vectorize', 'assets', 'profiles', 'report', 'size', 'split-list'})
top_level = set(re.findall(r'^  glyphora-cli (--[a-z]+)', help_text, re.M))
# "COMMAND --help" lists what the command's parser really takes: every one of
# those options is in the summary of --help, and no other.
for command in ('rasterize', 'vectorize', 'assets', 'profiles'):
    parser_help = open(f'{work}/{command}-help.txt').read()
    known = set(re.findall(r'^ +(?:-\w, )?(--[a-z][a-z-]*)', parser_help, re.M))
    check(f'options that glyphora-cli {command} takes, in --help', set(commands.get(command, {})), known)
check('top-level options in --help', top_level, {'--help', '--version', '--profile'})

# The manual page: every option of the help, with the same values, and no other.
page = open(f'{work}/glyphora-cli.txt').read()
all_options = top_level | {o for opts in commands.values() for o in opts}
check('options of glyphora-cli(1)', set(re.findall(r'(?<![\w-])--[a-z][a-z-]*', page)), all_options)
for command, opts in commands.items():
    for opt, values in opts.items():
        if values and not re.search(re.escape(opt) + r' ' + r'\|'.join(r'[a-z0-9-]+' for _ in values), page):
            failures.append(f'glyphora-cli(1) does not give the values of {opt}')
        for v in values:
            if not re.search(re.escape(opt) + r' [a-z0-9|-]*\b' + re.escape(v) + r'\b', page):
                failures.append(f'glyphora-cli(1) lacks {opt} {v}')

# The completion: commands, each command's options, each option's values.
check('completion of the command', complete('glyphora-cli '), set(commands) | top_level)
for command, opts in commands.items():
    if command in ('size', 'report'):
        continue
    check(f'completion of {command} options', complete(f'glyphora-cli {command} --'), set(opts))
    for opt, values in opts.items():
        if values:
            check(f'completion of {command} {opt}', complete(f'glyphora-cli {command} {opt} '), values)
check('completion of --format=', complete('glyphora-cli rasterize --format=w'), {'webp'})
# Files by type (any letter case) and folders, which are scanned.
check('files for rasterize', complete('glyphora-cli rasterize --grayscale '), {'a.svg', 'B.SVG', 'folder'})
check('files for vectorize', complete('glyphora-cli vectorize '), {'c.png', 'd.JPG', 'e.tif', 'f.webp', 'folder'})
check('files for size', complete('glyphora-cli size '), {'a.svg', 'B.SVG', 'folder'})
check('size takes one file', complete('glyphora-cli size a.svg '), set())
check('overlay pictures', complete('glyphora-cli rasterize --overlay '), {'c.png', 'd.JPG', 'f.webp', 'folder'})
check('destination folders', complete('glyphora-cli vectorize --dest '), {'folder'})
check('asset sets', complete('glyphora-cli assets '), {'android', 'android-launcher', 'ios', 'freedesktop', 'favicon'})
check('files for assets', complete('glyphora-cli assets ios '), {'a.svg', 'B.SVG', 'folder'})

# The window: glyphora --help and glyphora(1) name the same long options.
window_help = open(f'{work}/window-help.txt').read()
window_page = open(f'{work}/glyphora.txt').read()
check('options of glyphora(1)', set(re.findall(r'(?<![\w-])--[a-z][a-z-]*', window_page)),
      set(re.findall(r'(?<![\w-])--[a-z][a-z-]*', window_help)))
for mode in ('rasterize', 'vectorize'):
    if mode not in window_help or '--mode rasterize|vectorize' not in window_page:
        failures.append(f'the mode {mode} is not in glyphora --help and glyphora(1)')

if failures:
    print('\n'.join(failures))
    sys.exit(1)
print(f'manual pages and completion agree with --help: {len(all_options)} options of glyphora-cli checked')
PY
