# bash completion for tavo-convert: its options, the words some of them take, and .wav files.
_tavo_convert() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --engine) COMPREPLY=($(compgen -W 'fft ola sinc' -- "$cur")); return ;;
    --bits) COMPREPLY=($(compgen -W '16 24 32 32f 64f' -- "$cur")); return ;;
    --workers) COMPREPLY=($(compgen -W '1 2' -- "$cur")); return ;;
    --rate) COMPREPLY=($(compgen -W '44100 48000 88200 96000 176400 192000' -- "$cur")); return ;;
    -o | --output | --log-file)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --spectrum)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[sS][vV][gG]' -- "$cur"))
      return ;;
    --suffix | --volume | --threads | --set) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-o --output --suffix -y --overwrite --skip-existing --spectrum
      --rate --engine --bits --volume --dither --precise --threads --mono --no-metadata
      --classic --set --show-settings --batch --workers --log --log-file -q --quiet
      -h --help -V --version' -- "$cur"))
    return
  fi
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[wW][aA][vV]' -- "$cur"))
}
complete -F _tavo_convert tavo-convert
