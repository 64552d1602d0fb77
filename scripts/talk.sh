# Sourced by the scripts: progress lines for long steps, so that no step is silent for long.

step() { echo "== $*"; }

# elapsed START: the time since START (a value of $SECONDS), as "42 s" or "3 min 5 s".
elapsed() {
    local seconds=$((SECONDS - $1))
    if ((seconds >= 60)); then echo "$((seconds / 60)) min $((seconds % 60)) s"; else echo "$seconds s"; fi
}

# talk WHAT COMMAND...: runs COMMAND with its output passed on line by line, and says "WHAT: still working" after
# every 15 s without a line. Returns the command's exit status.
talk() {
    local what=$1 started=$SECONDS line status
    shift
    { "$@" 2>&1; echo "talk-exit-status $?"; } | {
        while true; do
            if IFS= read -r -t 15 line; then
                if [[ $line == "talk-exit-status "* ]]; then exit "${line#talk-exit-status }"; fi
                printf '%s\n' "$line"
            elif (($? > 128)); then
                # A timeout keeps what had arrived of a line; show it rather than lose it.
                [[ -n $line ]] && printf '%s\n' "$line"
                echo "   $what: still working ($(elapsed "$started"))"
            else
                exit 1
            fi
        done
    }
}
