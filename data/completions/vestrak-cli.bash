# bash completion for vestrak-cli                          -*- shell-script -*-
#
# Installed as bash-completion/completions/vestrak-cli, where bash-completion
# loads it the first time vestrak-cli is completed. It completes the
# commands, their options, the values of options that take one, and the
# audio files to work on. tests/package/completion_test.sh runs it against
# vestrak-cli --help and each command's --help, so the lists below cannot
# fall behind the program unnoticed.

# Audio files by their extension, in any case (song.MP3 too), and folders.
_vestrak_cli_audio_files()
{
    local extension pattern="" any_case i c
    for extension in "$@"; do
        any_case=""
        for ((i = 0; i < ${#extension}; i++)); do
            c=${extension:i:1}
            if [[ $c == [a-z] ]]; then
                any_case+="[$c${c^}]"
            else
                any_case+=$c
            fi
        done
        pattern+=${pattern:+|}$any_case
    done
    _filedir "$pattern"
}

_vestrak_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # ---- What vestrak-cli understands. A new command or option goes here
    # ---- (and into _vestrak-cli, the zsh completion).
    local commands="info trim preview"
    local global_options="-h --help --version"
    local -A command_options=(
        [info]="-h --help --json --brief -r --recursive --smart --threshold --window
                --no-recursion"
        [trim]="-h --help --begin --begin-time --end --end-time --auto --smart --threshold
                --window --no-recursion --drop-tag --no-crc-fix --no-info-frame --no-preserve-date -o --output --output-dir --in-place
                --overwrite -r --recursive -j --jobs --log"
        [preview]="-h --help --start --length --drop-tag -o --output --output-dir
                   --overwrite -r --recursive -j --jobs --log"
    )
    local audio_extensions="mp3 mp2 mpg mpeg wav"
    # The options that take a value, by what the value is.
    case $prev in
        --begin | --end | --begin-time | --end-time | --start | --length | -j | --jobs | \
            --threshold | --window)
            return # a count, a time or a level: nothing to offer
            ;;
        --output-dir)
            _filedir -d
            return
            ;;
        -o | --output)
            _vestrak_cli_audio_files $audio_extensions
            return
            ;;
        --log)
            _filedir
            return
            ;;
    esac
    # ---- End of what vestrak-cli understands.

    $split && return # --option=value, where the option takes no value

    # The command is the first word after the global options.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            break
        elif [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$global_options" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    # After "--" every word is a file, even one starting with a dash.
    local end_of_options=""
    for ((i = i + 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && end_of_options=1
    done
    if [[ $cur == -* && -z $end_of_options ]]; then
        COMPREPLY=($(compgen -W "${command_options[$command]-}" -- "$cur"))
        return
    fi
    _vestrak_cli_audio_files $audio_extensions
} &&
    complete -F _vestrak_cli vestrak-cli

# ex: filetype=sh
