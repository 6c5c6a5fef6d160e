# QEMU, SeaBIOS and FreeDOS as a PC of the DOS test harness (sourced by tests/dos/run; see
# tests/dos/harness.sh). The FreeDOS boot floppy is not a package: its path comes from
# KORVEL_FREEDOS_IMAGE, and every run boots a copy of it.

qemu_title() { echo QEMU; }

qemu_can_press() { true; }

# qemu_available: whether QEMU can run here (says why not on standard error).
qemu_available() {
    local missing=""
    command -v qemu-system-i386 >/dev/null || missing+=" qemu-system-x86"
    command -v mcopy >/dev/null || missing+=" mtools"
    if [ -n "$missing" ]; then
        echo "tests/dos/run: QEMU cannot run: install it with: apt-get install$missing" >&2
        return 2
    fi
    if [ ! -r "$KORVEL_FREEDOS_IMAGE" ]; then
        echo "tests/dos/run: KORVEL_FREEDOS_IMAGE=$KORVEL_FREEDOS_IMAGE is not a readable file" >&2
        return 2
    fi
}

# The boot: no menu, no prompts, the batch as the shell's first command.
qemu_config_sys() {
    printf 'SWITCHES=/N\r\nFILES=20\r\nSHELL=A:\\COMMAND.COM /E:1024 /P\r\n'
}

# The batch's last program: flushes DOS's buffers (INT 21h AH=0Dh) so that what the case
# wrote is on the floppy, then writes 1 to the isa-debug-exit port, which ends QEMU with
# exit status 3 (1 * 2 + 1), a status QEMU's own errors (1) do not give:
# mov ah, 0Dh; int 21h; mov al, 1; out 0F4h, al; jmp $
qemu_exit_program() {
    printf '\xb4\x0d\xcd\x21\xb0\x01\xe6\xf4\xeb\xfe'
}

# qemu_serial INDEX SETTING FOLDER: the options of one serial port. A socket goes behind the
# multiplexer: QEMU 7.2 hands a UART whose FIFO is off as many bytes as the FIFO could take,
# and loses all but one of them, unless the bytes come through the mux (-echr 256 gives it
# an escape character that no byte matches). KORVEL_QEMU_MUX=0 leaves the mux out, to see
# the fault. The mux has one of its own: once its 32-byte ring has filled behind a guest that
# fell behind (a busy host), it takes in as many bytes as the UART's FIFO has room for and
# writes them all into the ring, over bytes not yet delivered. A case whose UART has its
# FIFO on while its peer runs ahead of the guest goes without it (qemu_mux=0).
qemu_serial() {
    local id=com$(($1 + 1)) mux=,mux=on
    [ "${KORVEL_QEMU_MUX:-1}" != 0 ] && [ "${qemu_mux:-1}" != 0 ] || mux=""
    case $2 in
    none) return ;;
    dummy) echo "-chardev null,id=$id" ;;
    peer) echo "-chardev socket,id=$id,host=127.0.0.1,port=$peer_port,server=on,wait=off,nodelay=on$mux" ;;
    wired1) echo "-chardev socket,id=$id,path=$3/wire,server=on,wait=off$mux" ;;
    wired2) echo "-chardev socket,id=$id,path=$3/wire,server=off$mux" ;;
    esac
    echo "-device isa-serial,index=$1,chardev=$id"
}

# qemu_screen_text: the text screen (B800:0000, 80 by 25), from the monitor's dump of it in
# $monitor_log, one line per row without its trailing blanks.
qemu_screen_text() {
    tr -d '\r' <"$monitor_log" | sed -n 's/^00000000000b[89a-f][0-9a-f]*: //p' | tr ' ' '\n' | sed -n 's/^0x..\(..\)$/\1/p' |
        awk 'BEGIN { hex = "0123456789abcdef" }
             { c = 16 * (index(hex, substr($1, 1, 1)) - 1) + index(hex, substr($1, 2, 1)) - 1
               row = row sprintf("%c", (c >= 32 && c < 127) ? c : 32)
               if (NR % 80 == 0) { sub(/ +$/, "", row); rows[++n] = row; if (row != "") last = n; row = "" } }
             END { for (i = 1; i <= last; i++) print "    " rows[i] }'
}

# qemu_run FOLDER COM1 COM2 LIMIT: boots a copy of the image with FOLDER's programs on it and
# FOLDER/CASE.BAT as the batch, and copies what the batch wrote back into FOLDER. Sets ran
# (ended, hung or what else happened), elapsed (ms), machine (the configuration), and for a
# hang screen (a screenshot) and screen_text (the text on the screen).
# With slow=1 the CPU runs about 3.9 million instructions a second (-icount shift=8), slow=2 half
# that, slow=3 a quarter.
# With press=KEYS the monitor presses KEYS once for each byte the program writes to port E9h.
qemu_run() {
    local folder=$1 com1=$2 com2=$3 limit=$4
    [ "$com1" != wired ] || com1=wired1 com2=wired2
    elapsed=0 machine="QEMU, not started" screen="" screen_text=""
    local image=$folder/floppy.img
    cp "$KORVEL_FREEDOS_IMAGE" "$image" && chmod u+w "$image" || {
        ran="not started: the image could not be copied"
        return
    }
    qemu_config_sys >"$folder/CONFIG.SYS"
    { cat "$folder/CASE.BAT" && echo KVEXIT.COM; } | sed 's/$/\r/' >"$folder/AUTOEXEC.BAT"
    qemu_exit_program >"$folder/KVEXIT.COM"
    # The batch files: AUTOEXEC.BAT and those a case's commands name; and the case's own files.
    local files=("$folder"/*.COM "$folder"/*.EXE "$folder/CONFIG.SYS" "$folder"/*.BAT) spec
    for spec in ${pcfiles:-}; do files+=("$folder/${spec%%:*}"); done
    local file
    for file in "${files[@]}"; do
        [ ! -e "$file" ] || mcopy -o -i "$image" "$file" :: || {
            ran="not started: mcopy could not write $(basename "$file") into the image"
            return
        }
    done

    local options=(-nodefaults -no-reboot -display none -machine pc -accel tcg -m 16 -vga std
        -drive "file=$image,if=floppy,format=raw" -boot a
        -device isa-debug-exit,iobase=0xf4,iosize=1
        -chardev "file,id=e9,path=$folder/e9.out" -device isa-debugcon,iobase=0xe9,chardev=e9
        -echr 256)
    # shellcheck disable=SC2207 # options, one word each
    options+=($(qemu_serial 0 "$com1" "$folder") $(qemu_serial 1 "$com2" "$folder"))
    [ -z "${slow:-}" ] || options+=(-icount "shift=$((7 + slow)),align=on,sleep=on")
    machine="qemu-system-i386 ${options[*]}"
    # The monitor on a pair of pipes: the harness writes commands into monitor.in and a
    # reader keeps monitor.out drained into monitor.log.
    mkfifo "$folder/monitor.in" "$folder/monitor.out"
    options+=(-chardev "pipe,id=monitor,path=$folder/monitor" -mon chardev=monitor,mode=readline)
    monitor_log=$folder/monitor.log
    local commands
    exec {commands}<>"$folder/monitor.in"

    local start
    start=$(date +%s%N)
    qemu-system-i386 "${options[@]}" >"$folder/qemu.log" 2>&1 &
    local qemu=$!
    cat "$folder/monitor.out" >"$monitor_log" &
    local reader=$!
    local presses=0 deadline=$((start + limit * 1000000000)) hung=0 typed=""
    while kill -0 "$qemu" 2>/dev/null; do
        if [ "$(date +%s%N)" -ge "$deadline" ]; then
            hung=1
            qemu_stop_hung "$folder" "$commands" "$qemu"
            break
        fi
        if [ -n "${type:-}" ] && [ -z "$typed" ] && [ -e "$folder/type-now" ]; then
            typed=1
            qemu_type "$commands" $type
        fi
        if [ -n "${press:-}" ] && [ "$(stat -c %s "$folder/e9.out" 2>/dev/null || echo 0)" -gt "$presses" ]; then
            echo "sendkey $press" >&"$commands"
            presses=$((presses + 1))
        fi
        sleep 0.02
    done
    wait "$qemu"
    local status=$?
    elapsed=$((($(date +%s%N) - start) / 1000000))
    exec {commands}>&-
    # The reader ends when QEMU closes its end, unless QEMU never opened it.
    sleep 0.1
    kill "$reader" 2>/dev/null
    wait "$reader" 2>/dev/null
    # What the batch wrote, read back even after a hang: it shows how far the batch came.
    local copied=1
    mcopy -n -i "$image" '::*.TXT' "$folder/" 2>/dev/null || copied=0
    # And the files a case's program wrote for a check (a screen, say), or a transfer moved,
    # with any temporary one it left; there may be none.
    mcopy -n -o -i "$image" '::*.BIN' '::*.$$$' "$folder/" 2>/dev/null
    screen="" screen_text=""
    if [ "$hung" -eq 1 ]; then
        ran=hung screen=$folder/screen.ppm screen_text=$(qemu_screen_text)
    elif [ "$status" -ne 3 ]; then
        ran="QEMU ended with status $status: $(tail -n 3 "$folder/qemu.log")"
    elif [ "$copied" -eq 0 ]; then
        ran="ended, but nothing could be read back from the image"
    else
        ran=ended
    fi
}

# qemu_type COMMANDS KEY...: presses the keys through the monitor, a tenth of a second apart
# (a second for "pause").
qemu_type() {
    local commands=$1 key
    shift
    for key in "$@"; do
        if [ "$key" = pause ]; then
            sleep 1
        else
            echo "sendkey $key" >&"$commands"
            sleep 0.1
        fi
    done
}

# qemu_stop_hung FOLDER COMMANDS QEMU: saves the screen through the monitor, as a screenshot
# (FOLDER/screen.ppm) and as a dump of the text screen, and ends QEMU.
qemu_stop_hung() {
    echo "xp /2000hx 0xb8000" >&"$2"
    echo "screendump $1/screen.ppm" >&"$2"
    echo quit >&"$2"
    local i
    for ((i = 0; i < 100; i++)); do
        kill -0 "$3" 2>/dev/null || return
        sleep 0.02
    done
    kill -KILL "$3" 2>/dev/null
}
