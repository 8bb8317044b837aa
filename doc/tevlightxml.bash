# bash completion for tevlightxml: the commands, then the options of the command given, and
# files for inputs and -o.

_tevlightxml() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null 2>&1; then
    _init_completion -n = || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  local commands="format compact tree check"
  local common="--help --version --"
  local writing="-o --output= --in-place --write-through --write-read-only --forgiving
    --allow-loss --encoding --prologue --keep-space --tabs --indent --force"
  local checking="--strict --quiet --json"

  case $prev in
    -o | --output)
      _tevlightxml_files
      return
      ;;
    --encoding)
      COMPREPLY=($(compgen -W "UTF-8 UTF-16 UTF-16LE UTF-16BE UTF-32 ISO-8859-1 ISO-8859-15
        WINDOWS-1252 US-ASCII" -- "$cur"))
      return
      ;;
    --indent)
      COMPREPLY=($(compgen -W "0 1 2 3 4 8" -- "$cur"))
      return
      ;;
    --prologue)
      return
      ;;
  esac
  if [[ $cur == --output=* ]]; then
    cur=${cur#--output=}
    _tevlightxml_files
    return
  fi

  # The command is the first word that is not an option or an option's value.
  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      -o | --output | --encoding | --indent | --prologue) ((i++)) ;;
      -*) ;;
      *)
        command=${words[i]}
        break
        ;;
    esac
  done

  if [[ $cur == -* ]]; then
    local options="$common"
    case $command in
      check) options="$options $checking" ;;
      format | compact | tree) options="$options $writing" ;;
      *) options="$options $writing $checking" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    return
  fi
  _tevlightxml_files
}

_tevlightxml_files() {
  if declare -F _filedir >/dev/null 2>&1; then
    _filedir
  else
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -F _tevlightxml tevlightxml
