#!/usr/bin/env bash
# Installs a build tree into a scratch prefix and checks the shell
# completions of vestrak-cli there against what the installed vestrak-cli
# says in --help and in each command's --help: the bash completion by
# completing, as bash-completion does, in a folder of known files; the zsh
# completion by the commands and long options it names.
#
#   completion_test.sh BUILD_DIR
set -euo pipefail
build="$1"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; failed=1; }
failed=0

bash_completion=/usr/share/bash-completion/bash_completion
missing=()
[ -f "$bash_completion" ] || missing+=(bash-completion)
command -v zsh >/dev/null || missing+=(zsh)
if [ ${#missing[@]} -ne 0 ]; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL: not installed: ${missing[*]} (scripts/install-deps installs them)" >&2
    exit 1
  fi
  echo "SKIP: not installed: ${missing[*]} (scripts/install-deps installs them)"
  exit 77
fi

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
cli="$work/usr/bin/vestrak-cli"

# Where bash-completion looks for completions, for this data folder.
completions="$(pkg-config --define-variable=datadir="$work/usr/share" \
  --variable=completionsdir bash-completion)"
bash_file="$completions/vestrak-cli"
zsh_file="$work/usr/share/zsh/vendor-completions/_vestrak-cli"
for file in "$bash_file" "$zsh_file"; do
  [ -f "$file" ] || { echo "FAIL: not installed: $file" >&2; exit 1; }
done

# --- What the program says it understands -------------------------------
# "  -o, --output OUT   The new file" gives "-o --output OUT", and
# "  -j, --jobs N:INT in [1 - 64]" gives "-j --jobs N": the names, then the
# name of the value when the option takes one.
options_of() {  # options_of HELP_TEXT: "NAME... [VALUE]" per option
  awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 }
       on && /^ +-/ {
         sub(/^ +/, ""); split($0, parts, /  +/); gsub(/,/, "", parts[1])
         n = split(parts[1], words, / /); shape = ""
         for (i = 1; i <= n; i++) {
           if (words[i] ~ /^-/) { shape = shape (shape == "" ? "" : " ") words[i]; continue }
           sub(/:.*/, "", words[i]); shape = shape " " words[i]; break
         }
         print shape
       }' <<<"$1"
}
option_names() { options_of "$1" | tr ' ' '\n' | grep -- '^-' | sort; }
help="$("$cli" --help)"
commands="$(awk '/^Commands:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF { print $1 }' \
  <<<"$help" | sort)"
[ -n "$commands" ] || { echo "FAIL: no commands in vestrak-cli --help" >&2; exit 1; }

# --- The bash completion, run as bash-completion runs it -------------------
# A folder with audio files in every case of their extensions, other
# files and a sub-folder.
mkdir -p "$work/files/sub folder"
cd "$work/files"
touch a.mp3 B.MP3 c.Mp2 d.mpg E.MPEG f.wav G.WAV notes.txt song.mp3.bak mp3 cover.jpg
audio_and_folders="$(printf '%s\n' a.mp3 B.MP3 c.Mp2 d.mpg E.MPEG f.wav G.WAV "sub folder" |
  sort)"
all_files_and_folders="$(ls -A | sort)"
folders="sub folder"

# complete WORD...: what the completion offers for the last WORD, one a line.
complete_words() {
  bash -c '
    source "$1"; source "$2"; shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
    _vestrak_cli vestrak-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' - "$bash_completion" "$bash_file" "$@" | sed '/^$/d' | sort
}
expect() {  # expect WHAT EXPECTED WORD...
  local what="$1" expected="$2"
  shift 2
  local got
  got="$(complete_words "$@")"
  if [ "$got" != "$expected" ]; then
    fail "$what: 'vestrak-cli ${*:2}<TAB>' offers [$(echo $got)], not [$(echo $expected)]"
  fi
}

# What an option's value is, by the name --help gives it. A new kind of
# value goes into this table with what its completion must offer.
value_offers() {  # value_offers VALUE_NAME
  case "$1" in
    N | TIME | SECONDS | DB) echo "" ;;    # counts, times, levels: nothing to offer
    DIR) echo "$folders" ;;
    OUT) echo "$audio_and_folders" ;;      # a new audio file
    FILE) echo "$all_files_and_folders" ;; # any file, such as a log
    *) return 1 ;;
  esac
}

expect "commands" "$commands" vestrak-cli ""
expect "global options" "$(option_names "$help")" vestrak-cli -
expect "commands after a global option" "$commands" vestrak-cli --help ""
for command in $commands; do
  command_help="$("$cli" "$command" --help)"
  expect "options of $command" "$(option_names "$command_help")" vestrak-cli "$command" -
  expect "files for $command" "$audio_and_folders" vestrak-cli "$command" ""
  expect "files for $command after --" "$audio_and_folders" vestrak-cli "$command" -- ""
  # Each option, in each of its names: what may follow it. After one that
  # takes a value comes its value, never another option.
  command_options="$(option_names "$command_help")"
  while read -r -a option_words; do
    value="${option_words[${#option_words[@]} - 1]}"
    if [[ $value == -* ]]; then
      value=""
      offers="$audio_and_folders"  # takes no value: the files come next
      dash_offers="$command_options"
    else
      offers="$(value_offers "$value")" ||
        { fail "$command: no entry for values named $value in value_offers"; continue; }
      dash_offers=""
    fi
    for name in "${option_words[@]}"; do
      [[ $name == -* ]] || continue
      expect "after $command $name${value:+ $value}" "$offers" vestrak-cli "$command" "$name" ""
      expect "a dash after $command $name${value:+ $value}" "$dash_offers" \
        vestrak-cli "$command" "$name" -
    done
  done < <(options_of "$command_help")
done

# --- The zsh completion -------------------------------------------------------
zsh -n "$zsh_file" || fail "zsh cannot read $zsh_file"
registered="$(HOME="$work" zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit
  compinit -u -D; print -r -- "${_comps[vestrak-cli]}"' - "$(dirname "$zsh_file")")"
[ "$registered" = _vestrak-cli ] || fail "zsh does not take _vestrak-cli for vestrak-cli"
long_options() { grep -Eo -- '--[a-z][a-z-]*' | sort -u; }
all_help="$help"
for command in $commands; do
  all_help+=$'\n'"$("$cli" "$command" --help)"
done
diff -u <(long_options <<<"$all_help") <(grep -v '^ *#' "$zsh_file" | long_options) >&2 ||
  fail "the zsh completion and --help name different options (- help, + zsh)"
zsh_commands="$(sed -n "/local -a commands=(/,/)/ s/^ *'\([a-z-]*\):.*/\1/p" "$zsh_file" | sort)"
[ "$zsh_commands" = "$commands" ] ||
  fail "the zsh completion offers the commands [$(echo $zsh_commands)], --help [$(echo $commands)]"

[ "$failed" -eq 0 ] || exit 1
echo "package_completion: bash and zsh complete what vestrak-cli --help names"
