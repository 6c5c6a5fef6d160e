# The DOS test harness's machinery, shared by the PCs it runs on; sourced by tests/dos/run.
#
# A case is declared once and runs on every PC of the run:
#   dos_case NAME EXPECTED COM1 COM2 COMMAND...
# EXPECTED: a file of tests/dos/expected/ (CR LF normalised, "figure:" lines left out),
#   "build:FILE" for a file the build wrote (FILE relative to the build's folder), or
#   "none" for a case that prints nothing.
# COM1, COM2: none (no UART at that address), dummy (a UART with nothing attached),
#   peer (COM1 only: a TCP port on loopback, the host peer at its other end), wired (both
#   ports: COM1 and COM2 of the same PC on a null-modem line).
# COMMAND: one line of the batch each, run in order, all printing into one output: a
#   program of the build with its arguments ("KVECHO.COM 0 115200"), or DOS's own command
#   ("COMMAND /C ..."). Every word ending in .COM or .EXE names a program of the build,
#   which is put on the PC's drive; DOS's own commands are written without the extension.
#   A command must not redirect its own output. The first one that ends with a non-zero
#   status fails the case.
# Settings, written in front of the call (setting=value dos_case ...):
#   around=PROG   runs PROG just before the commands and again just after them (a set-up
#                 that the second run undoes); a non-zero status there fails the case as a
#                 set-up that could not be made.
#   peer="ARGS"   with COM1=peer: the host peer, run as "peer --port P --limit S ARGS"; its
#                 "figure:" lines are shown with the verdict, as the program's are.
#   linux="SCRIPT" with COM1=peer, instead of the host peer: SCRIPT (bash, lrzsz's sz and
#                 rz say) runs in the case's folder linux/ with its standard input and output
#                 on the PC's COM1, through socat over the TCP port; it must end with status
#                 0, and what it writes to standard error is its log ("figure:" lines shown).
#   pcfiles="NAME:SIZE:SEED ..."     files put on the PC's drive before the run, and
#   linuxfiles="NAME:SIZE:SEED ..."  in linux/ (tests/dos/make_file says what SEED makes).
#   compare="SCRIPT" bash, run in the case's folder (the PC's drive) once the PC has
#                 ended: what the transfer left, compared; a non-zero status fails the case.
#   slow=N        a slow CPU: with 1 about 3 to 4 million instructions a second, 2 and 3
#                 slower (tests/dos/dosbox.sh and qemu.sh say how much).
#   press=KEYS    a key press for each byte the program writes to I/O port E9h (QEMU's
#                 debug console): KEYS as the QEMU monitor's sendkey takes them, ctrl-pause
#                 for Ctrl-Break. The program writes the byte once it is ready for the key
#                 (out 0E9h, al) and waits for it without calling DOS, as a PC's keyboard
#                 arrives whenever it likes. A PC that cannot press keys (DOSBox) skips
#                 the case and says so.
#   peer_program=PATH  with COM1=peer: this host program instead of the built peer, run
#                 as "PATH --port P --limit S --folder FOLDER ARGS" (FOLDER: the case's files).
#   type="KEYS"   (QEMU) once the peer has created FOLDER/type-now, presses the keys one
#                 after another, as the monitor's sendkey names them; "pause" waits a second.
#   check="CMD"   after the run, "CMD FOLDER" on the host must end with status 0 (what it
#                 prints says why not); its "figure:" lines are shown with the verdict.
#   limit=S       the time limit in seconds instead of the PC's own.
#   status=N      every command must end with exit status N instead of 0; "N1 N2 ..." one
#                 status for each command in turn.
#   pcs="PC..."   runs on these PCs only (dosbox, qemu); the others skip the case and say
#                 so, with the reason in why="...".
#   qemu_mux=0    QEMU's serial ports without its multiplexer (tests/dos/qemu.sh says when
#                 a case needs that).
#   long=1        a long case (see "Time" below): make test-long runs it (tests/dos/run
#                 --long), make test does not; a run that names it runs it too.
# Batch files of tests/dos (words ending in .BAT) are put on the drive beside the programs.
# A case passes when the batch ends in time, prints what is expected, every command ends
# with the status asked for, the vector table and the 8259 masks are the same after it as
# before (KVVECS.COM prints both), and the peer is content.
#
# Time: make test runs both PCs at once, KORVEL_DOS_JOBS cases at a time on each, beside the
# host suites but after the builds, and must stay under about 8 minutes on a 15-core machine.
# A host whose cores are all busy (compiling) leaves QEMU's guest behind the line, where the
# cases' peers do not wait for it (see qemu_mux=0); DOSBox's fixed-cycle rate cases keep
# their figures even then. The longest case bounds the run, so the long ones are declared first
# and the rest run beside them. A case that needs more than about two and a half minutes of
# a PC is long (long=1): make test-long runs it, and make test keeps a shorter one that
# proves the same rule (a slow rate across a few BIOS tick carries, every 256 ticks or 14 s,
# rather than a large file at it). A slow transfer's two directions are better two cases
# than one, since cases run at the same time.
#
# A PC is a set of shell functions named after it (PC_title, PC_available, PC_can_press,
# PC_run); see tests/dos/dosbox.sh and tests/dos/qemu.sh.

# Programs the harness writes itself, as machine code, beside those of the build.
make_harness_programs() {
    mkdir -p "$work/bin"
    # jmp $: a program that never ends.
    printf '\xeb\xfe' >"$work/bin/SPIN.COM"
    # mov ax, 4C03h; int 21h: exit status 3.
    printf '\xb8\x03\x4c\xcd\x21' >"$work/bin/EXIT3.COM"
    # mov ax, 2560h; mov dx, 1234h; int 21h (vector 60h to DS:1234h); mov ax, 4C00h; int 21h
    printf '\xb8\x60\x25\xba\x34\x12\xcd\x21\xb8\x00\x4c\xcd\x21' >"$work/bin/LEAK.COM"
    # A program waiting for Ctrl-Break, which the BIOS puts in the keyboard buffer as 0000h:
    # mov al, 1; out 0E9h, al (ready); xor ax, ax; int 16h (the key); mov bx, ax; clear the
    # BIOS break flag, bit 7 of 0040:0071h, or DOS would end the program at its next call
    # (mov ax, 40h; mov ds, ax; and byte [71h], 7Fh); exit status 0 for 0000h, 1 otherwise
    # (mov ax, 4C00h; test bx, bx; jz +2; mov al, 1; int 21h).
    printf '\xb0\x01\xe6\xe9\x31\xc0\xcd\x16\x89\xc3\xb8\x40\x00\x8e\xd8\x80\x26\x71\x00\x7f' >"$work/bin/KEYWAIT.COM"
    printf '\xb8\x00\x4c\x85\xdb\x74\x02\xb0\x01\xcd\x21' >>"$work/bin/KEYWAIT.COM"
    # An .EXE whose header claims an image of 640 KB and FFFFh paragraphs beyond it, more
    # than DOS ever has: a 32-byte header (MZ, 1280 full pages, no relocations, 2 header
    # paragraphs, minimum and maximum FFFFh, SS:SP 0000:0100, CS:IP 0000:0000), then
    # mov ax, 4C00h; int 21h.
    printf 'MZ\x00\x00\x00\x05\x00\x00\x02\x00\xff\xff\xff\xff\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00' >"$work/bin/HUGE.EXE"
    printf '\x1c\x00\x00\x00\x00\x00\x00\x00\xb8\x00\x4c\xcd\x21' >>"$work/bin/HUGE.EXE"
}

# make_files FOLDER NAME:SIZE:SEED...: the files a case's ends start with.
make_files() {
    local folder=$1 spec name size seed
    shift
    for spec in "$@"; do
        IFS=: read -r name size seed <<<"$spec"
        "$here/make_file" "$size" "$seed" >"$folder/$name" || return 1
    done
}

# linux_side FOLDER LIMIT: the case's linux script on the PC's COM1, through socat, which
# tries until the PC listens. Its status: the script's (124 when out of time).
linux_side() {
    local folder=$1
    printf '%s\n' "$linux" >"$folder/linux/side.sh"
    # In a session of its own: socat ends its child once the PC's end has closed, and the
    # script's status must still be written.
    printf 'PATH="%s:$PATH" setsid bash -c "bash side.sh 2>>../peer.log; echo \\$? >status.part; mv status.part status"\n' \
        "$here" >"$folder/linux/run.sh"
    (cd "$folder/linux" && timeout "$2" socat -t 10 ${KORVEL_SOCAT_DUMP:+-x} "TCP:127.0.0.1:$peer_port,retry=$(($2 * 10)),interval=0.1,nodelay" \
        EXEC:"bash run.sh" 2>>"$folder/peer.log")
    local wait
    for ((wait = 0; wait < 150; wait++)); do
        [ ! -e "$folder/linux/status" ] || break
        sleep 0.1
    done
    [ -e "$folder/linux/status" ] || return 124
    return "$(cat "$folder/linux/status")"
}

# peer_side FOLDER COMMAND...: runs the case's Linux end in the background, its exit status
# kept in FOLDER. A status left to "wait" alone can be lost: with pid_max at 32768 a busy
# machine reuses the pid of a peer that ended early, and bash then forgets it ("not a child").
peer_side() {
    local folder=$1
    shift
    (
        "$@"
        echo $? >"$folder/peer.status.part"
        mv "$folder/peer.status.part" "$folder/peer.status"
    ) &
    peer_pid=$!
}

# peer_wait FOLDER: waits for the case's Linux end and sets peer_status to its exit status
# ("none" when it was killed before it could write one).
peer_wait() {
    wait "$peer_pid" 2>/dev/null
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        [ ! -e "$1/peer.status" ] || break
        sleep 0.05
    done
    peer_status=$(cat "$1/peer.status" 2>/dev/null || echo none)
}

# program_path NAME: the file of a program named in a command, from the build (the guide's
# examples included) or the harness, or of a batch file of tests/dos.
program_path() {
    local dir
    for dir in "$build" "$build/guide" "$build/corpus" "$work/bin" "$here"; do
        if [ -e "$dir/$1" ]; then
            echo "$dir/$1"
            return 0
        fi
    done
    return 1
}

# status_wanted N: the exit status command N of a case must end with (status=).
status_wanted() {
    local wants
    read -ra wants <<<"${status:-0}"
    echo "${wants[$1 - 1]:-${wants[-1]}}"
}

# case_batch COMMAND...: the batch a PC runs for a case, LF lines; the PC adds its own end.
# STATUS.TXT says how it ended: 0, the number of the command that failed, or "setup".
case_batch() {
    local n=0 command
    echo "@echo off"
    echo "KVVECS.COM > VECS1.TXT"
    if [ -n "${around:-}" ]; then
        echo "$around >> SETUP.TXT"
        echo "if errorlevel 1 goto setup"
    fi
    local want
    for command in "$@"; do
        n=$((n + 1))
        want=$(status_wanted "$n")
        echo "$command >> OUT.TXT"
        [ "$want" -ge 255 ] || echo "if errorlevel $((want + 1)) goto failed$n"
        [ "$want" -eq 0 ] || echo "if not errorlevel $want goto failed$n"
    done
    if [ -n "${around:-}" ]; then
        echo "$around >> SETUP.TXT"
        echo "if errorlevel 1 goto setup"
    fi
    echo "KVVECS.COM > VECS2.TXT"
    echo "echo 0 > STATUS.TXT"
    echo "goto done"
    for ((n = 1; n <= $#; n++)); do
        echo ":failed$n"
        echo "echo $n > STATUS.TXT"
        echo "goto done"
    done
    echo ":setup"
    echo "echo setup > STATUS.TXT"
    echo ":done"
}

# dos_text FILE: a file the PC wrote, as host text (no CR, no trailing blanks). A line that
# a program rewrote in place after a CR (a progress line) is what the screen showed last.
dos_text() {
    [ ! -e "$1" ] || sed -e 's/\r$//' -e 's/.*\r//' -e 's/[[:space:]]*$//' "$1"
}

# case_verdict NAME EXPECTED COM1 COM2 COMMAND...: runs the case on $pc and prints one
# PASS, FAIL or SKIP line (a failure may add lines that explain it).
case_verdict() {
    local name=$1 expected=$2 com1=$3 com2=$4
    shift 4
    local what="$*"
    local config
    config="$("${pc}_title"), COM1=$com1 COM2=$com2${slow:+, slow CPU}${around:+, around $around}"
    config+="${press:+, pressing $press}${type:+, typing $type}${status:+, exit status $status}"
    if [ -n "${press:-}${type:-}" ] && ! "${pc}_can_press"; then
        echo "SKIP $name ($config): $("${pc}_title") cannot press keys"
        return
    fi
    if [ -n "${pcs:-}" ] && [[ " $pcs " != *" $pc "* ]]; then
        echo "SKIP $name ($config): runs on $pcs only${why:+: $why}"
        return
    fi
    if [ "$com2" = peer ] || { [ "$com1" = wired ] && [ "$com2" != wired ]; } ||
        { [ "$com1" != wired ] && [ "$com2" = wired ]; }; then
        echo "FAIL $name ($config): the case is declared wrongly: peer is for COM1, wired for both ports"
        return
    fi
    local folder=$work/$pc/$name
    mkdir -p "$folder/linux"
    make_files "$folder" ${pcfiles:-} || {
        echo "FAIL $name ($config): the PC's files could not be made"
        return
    }
    make_files "$folder/linux" ${linuxfiles:-} || {
        echo "FAIL $name ($config): the Linux side's files could not be made"
        return
    }
    local word path words
    # The commands' words, split as DOS splits them (read leaves a "*.TXT" unexpanded).
    read -ra words <<<"$* KVVECS.COM ${around:-}"
    for word in "${words[@]}"; do
        case ${word^^} in
        *.COM | *.EXE | *.BAT)
            if ! path=$(program_path "$word"); then
                echo "FAIL $name ($config): $word is not built"
                return
            fi
            cp "$path" "$folder/"
            ;;
        esac
    done
    case_batch "$@" >"$folder/CASE.BAT"

    local case_limit=${limit:-$tier_limit} peer_pid="" peer_status=0
    peer_port=""
    if [ "$com1" = peer ]; then
        peer_port=$("$build/peer" --free-port) || {
            echo "FAIL $name ($config): no free TCP port"
            return
        }
        if [ -n "${linux:-}" ]; then
            peer_side "$folder" linux_side "$folder" "$case_limit"
        elif [ -n "${peer:-}" ]; then
            # shellcheck disable=SC2086 # the peer's arguments
            peer_side "$folder" "${peer_program:-$build/peer}" --port "$peer_port" --limit "$case_limit" \
                ${peer_program:+--folder "$folder"} $peer >"$folder/peer.log" 2>&1
        fi
    fi
    "${pc}_run" "$folder" "$com1" "$com2" "$case_limit"
    [ -z "$peer_pid" ] || peer_wait "$folder"

    local fail="FAIL $name ($config):" machine=$'\n'"  the machine: $machine (its files: $folder)"
    if [ "$ran" = hung ]; then
        echo "$fail $what hung: $("${pc}_title") was stopped after $case_limit s${screen:+; the screen is in $screen}."
        echo "  It had printed: $(dos_text "$folder/OUT.TXT")"
        [ -z "${screen_text:-}" ] || echo "  The screen showed:"$'\n'"$screen_text"
        echo "$machine"
        return
    fi
    if [ "$ran" != ended ] || [ ! -e "$folder/STATUS.TXT" ]; then
        echo "$fail $what did not run to the end of its batch: $ran$machine"
        return
    fi
    local outcome
    outcome=$(dos_text "$folder/STATUS.TXT")
    if [ "$outcome" = setup ]; then
        echo "$fail the set-up $around could not be made (a non-zero exit status); it printed:"
        dos_text "$folder/SETUP.TXT"
        echo "$machine"
        return
    fi
    local want=/dev/null
    case $expected in
    none) ;;
    build:*) want=$build/${expected#build:} ;;
    *) want=$here/expected/$expected ;;
    esac
    # "figure:" lines are measurements, the program's and the peer's: shown with the verdict,
    # not compared.
    local diffs figures
    diffs=$(diff -u "$want" <(dos_text "$folder/OUT.TXT" | grep -v '^figure: ') 2>&1)
    figures=$({ dos_text "$folder/OUT.TXT"; dos_text "$folder/peer.log"; } | sed -n 's/^figure: /; /p' | tr -d '\n')
    if [ -n "$diffs" ]; then
        echo "$fail $what printed what was not expected:"$'\n'"$diffs$machine"
        return
    fi
    if [ "$outcome" != 0 ]; then
        local wanted="a non-zero exit status"
        [ -z "${status:-}" ] || wanted="an exit status other than $(status_wanted "$outcome")"
        echo "$fail command $outcome of \"$what\" ended with $wanted$machine"
        return
    fi
    local vectors
    vectors=$(diff "$folder/VECS1.TXT" "$folder/VECS2.TXT" 2>&1)
    if [ -n "$vectors" ] || [ ! -s "$folder/VECS1.TXT" ]; then
        echo "$fail $what did not leave the vector table and the 8259 masks as it found them:"$'\n'"$vectors$machine"
        return
    fi
    if [ "$peer_status" != 0 ]; then
        echo "$fail the peer failed (exit status $peer_status):"$'\n'"$(cat "$folder/peer.log")$machine"
        return
    fi
    if [ -n "${check:-}" ]; then
        local checked
        # shellcheck disable=SC2086 # the check's command and arguments
        if ! checked=$($check "$folder" 2>&1); then
            echo "$fail the check $check found:"$'\n'"$checked$machine"
            return
        fi
        figures+=$(echo "$checked" | sed -n 's/^figure: /; /p' | tr -d '\n')
    fi
    if [ -n "${compare:-}" ]; then
        local compared
        if ! compared=$(cd "$folder" && PATH="$here:$PATH" bash -c "$compare" 2>&1); then
            echo "$fail what it left is not right: $compare"$'\n'"$compared$machine"
            return
        fi
    fi
    echo "PASS $name ($what; $config) in ${elapsed} ms$figures"
}

# harness_check NAME WHAT WANT COM1 COM2 COMMAND...: a case that must fail, and fail with
# WANT in its report: the harness's own check that it sees what it claims to see.
harness_check() {
    local name=$1 what=$2 want=$3
    shift 3
    local verdict
    verdict=$(case_verdict "$name" none "$@")
    if [[ $verdict == FAIL* && $verdict == *"$want"* ]]; then
        echo "PASS $name ($what): reported as ${verdict%%$'\n'*}"
    else
        echo "FAIL $name ($what): the harness did not report \"$want\"; it said:"$'\n'"$verdict"
    fi
}

# Cases run in the background, at most $tier_jobs at once; their verdicts are printed in
# the order the cases were declared.
# selected NAME: whether this run takes the case: a case named on the command line, or else
# a long one in a run of the long ones and the others in a run of the rest.
selected() {
    if [ ${#only[@]} -gt 0 ]; then
        [[ " ${only[*]} " == *" $1 "* ]]
    elif [ -n "${long:-}" ]; then
        [ "$long_run" -eq 1 ] || long_left=$((long_left + 1))
        [ "$long_run" -eq 1 ]
    else
        [ "$long_run" -eq 0 ]
    fi
}

dos_case() {
    selected "$1" || return 0
    schedule case_verdict "$@"
}

harness_case() {
    selected harness || selected "$1" || return 0
    schedule harness_check "$@"
}

schedule() {
    if [ "$running" -ge "$tier_jobs" ]; then
        wait -n
        running=$((running - 1))
        print_verdicts
    fi
    local verdict=$work/$pc/verdict.$scheduled
    scheduled=$((scheduled + 1))
    running=$((running + 1))
    # A case the harness itself stopped in (set -u, say) still gets a verdict.
    (
        ("$@") >"$verdict.part" 2>&1
        grep -q '^\(PASS\|FAIL\|SKIP\) ' "$verdict.part" ||
            echo "FAIL $2 ($pc): the harness stopped before a verdict" >>"$verdict.part"
        mv "$verdict.part" "$verdict"
    ) &
}

print_verdicts() {
    local verdict=$work/$pc/verdict.$printed
    while [ -e "$verdict" ]; do
        cat "$verdict"
        passed=$((passed + $(grep -c '^PASS' "$verdict")))
        failed=$((failed + $(grep -c '^FAIL' "$verdict")))
        skipped=$((skipped + $(grep -c '^SKIP' "$verdict")))
        printed=$((printed + 1))
        verdict=$work/$pc/verdict.$printed
    done
}

# run_tier PC JOBS LIMIT CASES: runs the function CASES on PC and prints the tier's line.
run_tier() {
    pc=$1 tier_jobs=$2 tier_limit=$3
    passed=0 failed=0 skipped=0 scheduled=0 printed=0 running=0 long_left=0
    mkdir -p "$work/$pc"
    local start
    start=$(date +%s%N)
    echo "== $("${pc}_title")"
    "$4"
    wait
    print_verdicts
    local ms=$((($(date +%s%N) - start) / 1000000))
    local also=""
    [ "$skipped" -eq 0 ] || also=", $skipped skipped"
    echo "$("${pc}_title"): $passed passed, $failed failed$also, in $((ms / 1000)).$((ms % 1000 / 100)) s"
    [ "$long_left" -eq 0 ] || echo "(long cases left to make test-long: $long_left)"
    total_failed=$((total_failed + failed))
}
