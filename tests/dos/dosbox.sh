# DOSBox as a PC of the DOS test harness (sourced by tests/dos/run; see tests/dos/harness.sh).

dosbox_title() { echo DOSBox; }

dosbox_can_press() { false; }

# dosbox_available: whether DOSBox can run here (says why not on standard error).
dosbox_available() {
    command -v dosbox >/dev/null && return 0
    echo "tests/dos/run: DOSBox is not installed; install it with: apt-get install dosbox" >&2
    return 2
}

# dosbox_serial PORT WIRE_PORT: the [serial] setting of a port of the harness. The peer's
# line sends each byte as it goes (txdelay:0), as a serial line does: DOSBox's default holds
# what the program sends for 12 ms, which every answer of a stop-and-wait protocol pays.
dosbox_serial() {
    case $1 in
    none) echo disabled ;;
    dummy) echo dummy ;;
    peer) echo "nullmodem port:$peer_port transparent:1 txdelay:0" ;;
    wired1) echo "nullmodem port:$2 transparent:1" ;;
    wired2) echo "nullmodem server:127.0.0.1 port:$2 transparent:1" ;;
    esac
}

# dosbox_run FOLDER COM1 COM2 LIMIT: runs FOLDER/CASE.BAT with FOLDER as drive C and leaves
# its files there. Sets ran (ended or hung), elapsed (ms) and machine (the configuration).
# The CPU runs as fast as the host lets it, or with slow=1 at 3000 instructions a
# millisecond, what DOSBox gives real-mode programs by default (slow=2: half that, slow=3: a third).
# DOSBox may ignore SIGTERM while the emulated CPU spins: KILL follows after 3 s.
dosbox_run() {
    local folder=$1 com1=$2 com2=$3 wire=""
    elapsed=0 machine="DOSBox, not started" screen="" screen_text=""
    if [ "$com1" = wired ]; then
        wire=$("$build/peer" --free-port) || {
            ran="not started: no free TCP port for the wire"
            return
        }
        com1=wired1 com2=wired2
    fi
    local serial1 serial2 cycles=max
    serial1=$(dosbox_serial "$com1" "$wire")
    serial2=$(dosbox_serial "$com2" "$wire")
    [ -z "${slow:-}" ] || cycles="fixed $((3000 / slow))"
    machine="serial1=$serial1 serial2=$serial2 cycles=$cycles"
    cat >"$folder/dosbox.conf" <<CONF
[sdl]
fullscreen=false
[dosbox]
memsize=16
[cpu]
core=normal
cycles=$cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
[serial]
serial1=$serial1
serial2=$serial2
serial3=disabled
serial4=disabled
[autoexec]
mount c "$folder"
c:
$(cat "$folder/CASE.BAT")
exit
CONF
    local start
    start=$(date +%s%N)
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$folder" \
        timeout -k 3 "$4" dosbox -conf "$folder/dosbox.conf" >"$folder/dosbox.log" 2>&1
    # DOSBox's own exit status is always 0: anything else is the time limit.
    if [ $? -eq 0 ]; then ran=ended; else ran=hung; fi
    elapsed=$((($(date +%s%N) - start) / 1000000))
}
