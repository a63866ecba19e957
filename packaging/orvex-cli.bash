# bash completion for orvex-cli. The commands and options come from the program's own --help
# texts, so that they are always the ones the installed program knows.

_orvex_cli() {
    local cur prev words cword
    _init_completion || return

    if [[ $cword -eq 1 ]]; then
        local commands
        commands=$("$1" --help 2>/dev/null |
            sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
        COMPREPLY=($(compgen -W "$commands --help" -- "$cur"))
        return
    fi

    case $prev in
    --messages | --prices | --report | --json)
        _filedir
        return
        ;;
    --out)
        _filedir -d
        return
        ;;
    --tp | --be-after)
        COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8 9 10" -- "$cur"))
        return
        ;;
    --color)
        COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
        return
        ;;
    --from | --to | --group | --group-name | --service-url | --tz | --spread | --commission | \
        --be-offset | --partials | --risk-pct | --balance)
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        local options
        options=$("$1" "${words[1]}" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi
    _filedir
}
complete -F _orvex_cli orvex-cli
