# The DOS build: KORVEL.COM and the DOS-side test programs, tiny-model .COM files from
# g++ -m16 and GNU ld with our own linker script.
DOS_OUT := $(BUILD)/dos
DOS_OBJ := $(DOS_OUT)/obj
DOS_KIT := $(DOS_OUT)/kit
DOS_CXX ?= g++

# The assembler the compiler runs on its output (g++ -B finds it first): 16-bit near calls and
# returns instead of the 32-bit ones of g++ -m16, and 16-bit addressing where it computes the
# same address (tools/near_calls/near_calls.h). It reads the
# stack layout from the call-frame information, hence the unwind tables below (they change no
# instruction of the code: the build was compared byte for byte with and without them, and
# the linker script discards the tables). A host program, shipped in the kit.
DOS_ASSEMBLER := $(DOS_KIT)/libexec/as
DOS_ASSEMBLER_SOURCES := $(wildcard tools/near_calls/*.cpp)
DOS_USE_ASSEMBLER := -B$(dir $(DOS_ASSEMBLER))

# No frame pointer: EBP is one more register for the compiler, and no frame to set up.
# Arguments in registers: fewer pushes, each a 32-bit one with a prefix in 16-bit code (the
# interrupt gate takes them so too; the other assembly functions with arguments are declared
# KORVEL_STACK_ARGUMENTS).
# Call-frame information for every instruction: the near-call rewrite reads the stack from it.
# Switches as compare chains: a table of 32-bit addresses costs more than the compares.
# Data aligned as the ABI asks only: wider alignment of arrays is for cache lines and vector
# loads, and pads the image and the memory block.
# EBX free for a function to use without saving it: fewer 32-bit pushes and pops than the
# saves it costs callers (no assembly function that calls C++ keeps a value in it).
# A function inlined only where that shrinks the code or where it has one caller: -Oz alone
# still inlines what `inline` asks for up to a size.
DOS_CODEFLAGS := -m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-stack-protector \
  -mgeneral-regs-only -mpreferred-stack-boundary=2 -fasynchronous-unwind-tables \
  -ffunction-sections -fdata-sections -Oz -flto -fomit-frame-pointer -mregparm=3 \
  -fno-jump-tables -malign-data=abi -fcall-used-ebx -finline-limit=0 -DKORVEL_DOS
# What a program's own sources are compiled with, in the tree and in the library's kit.
DOS_PROGRAM_CXXFLAGS := $(DOS_CODEFLAGS) -std=c++20 -fno-exceptions -fno-rtti -fno-threadsafe-statics
DOS_WARNINGS := -Wall -Wextra -Werror -Wno-missing-field-initializers
DOS_CXXFLAGS := $(DOS_PROGRAM_CXXFLAGS) $(DOS_WARNINGS) -I.
# Linked by the compiler driver, which runs link-time optimisation over the whole program
# first: calls across files are inlined and the code nobody calls goes. The kit's programs
# link so too, with the kit's copy of the linker script.
DOS_PROGRAM_LDFLAGS := -nostdlib -static -Wl,--gc-sections
DOS_LDFLAGS := $(DOS_CODEFLAGS) $(DOS_PROGRAM_LDFLAGS) -Wl,-T,platform/dos/korvel.ld

dos_sources = $(shell find $(1) -name '*.cpp' 2>/dev/null | sort)
dos_objects = $(patsubst %,$(DOS_OBJ)/%.o,$(1))

# A program's own interrupt hook, for the programs that define one.
DOS_PROGRAM_HOOK := $(call dos_objects,platform/dos/program_hook.S platform/dos/program_hook.cpp)
DOS_PLATFORM := $(filter-out $(DOS_PROGRAM_HOOK),\
  $(call dos_objects,$(wildcard platform/dos/*.S) $(call dos_sources,platform/dos) platform/command_tail.cpp))
# The runtime alone, without the driver's entry points (and the driver functions they call).
DOS_RUNTIME := $(filter-out %/entry_stubs.S.o %/entries.cpp.o,$(DOS_PLATFORM))
DOS_DRIVER := $(call dos_objects,$(call dos_sources,driver client))
DOS_CHECK := $(call dos_objects,tests/dos/check.cpp)
DOS_BIOS_CALLS := $(call dos_objects,tests/dos/bios_calls.cpp)
DOS_DRIVER_CHECK := $(DOS_CHECK) $(DOS_BIOS_CALLS) $(call dos_objects,tests/dos/dos_calls.cpp tests/dos/stack_use.cpp)
DOS_PROGRAMS := $(DOS_OUT)/KORVEL.COM $(DOS_OUT)/KVTEST.COM $(DOS_OUT)/KVPAIR.COM $(DOS_OUT)/KVPLAT.COM \
  $(DOS_OUT)/KVVECS.COM $(DOS_OUT)/KVFILL.COM $(DOS_OUT)/KVSIGN.COM $(DOS_OUT)/KVTIME.COM $(DOS_OUT)/KVARGS.COM \
  $(DOS_OUT)/KVRUN.COM $(DOS_OUT)/KVLINE.COM $(DOS_OUT)/KVRATE.COM $(DOS_OUT)/KVXFER.COM \
  $(DOS_OUT)/KVECHO.COM $(DOS_OUT)/KVBRKAT.COM

$(DOS_ASSEMBLER): $(DOS_ASSEMBLER_SOURCES) $(wildcard tools/near_calls/*.h)
	@mkdir -p $(@D)
	@echo "  host c++ $@"
	@g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. -o $@ $(DOS_ASSEMBLER_SOURCES)

$(DOS_OBJ)/%.cpp.o: %.cpp platform/dos/build.mk $(DOS_ASSEMBLER)
	@mkdir -p $(@D)
	@echo "  dos c++  $<"
	@$(DOS_CXX) $(DOS_CXXFLAGS) $(DOS_USE_ASSEMBLER) -MMD -MP -c $< -o $@

$(DOS_OBJ)/%.S.o: %.S platform/dos/build.mk
	@mkdir -p $(@D)
	@echo "  dos as   $<"
	@$(DOS_CXX) $(DOS_CODEFLAGS) -I. -MMD -MP -c $< -o $@

-include $(shell find $(DOS_OBJ) -name '*.d' 2>/dev/null)

# The size limit of one segment is asserted in the linker script.
dos_link = @echo "  dos ld   $@" && $(DOS_CXX) $(DOS_LDFLAGS) $(DOS_USE_ASSEMBLER) -Wl,-Map,$@.map -o $@ $(filter %.o,$^)

include platform/dos/kit.mk

# The product: the port report, built as any program on the library is.
$(DOS_OUT)/KORVEL.COM: utility/port_report.cpp $(DOS_KIT_FILES)
	$(call kit_program,$<)

# The file mover, its protocols and its own frames.
KVXFER_SOURCES := $(wildcard programs/kvxfer/*.cpp programs/transfer/*.cpp) programs/common/serial_line.cpp
$(DOS_OUT)/KVXFER.COM: $(KVXFER_SOURCES) $(wildcard programs/kvxfer/*.h programs/transfer/*.h programs/common/*.h) $(DOS_KIT_FILES)
	$(call kit_program,-I. $(KVXFER_SOURCES))

# The echo.
KVECHO_SOURCES := programs/kvecho/kvecho.cpp programs/common/serial_line.cpp
$(DOS_OUT)/KVECHO.COM: $(KVECHO_SOURCES) $(wildcard programs/common/*.h) $(DOS_KIT_FILES)
	$(call kit_program,-I. $(KVECHO_SOURCES))

# The guide's examples, each built as a reader of the guide builds it.
DOS_GUIDE := $(DOS_OUT)/guide
$(DOS_GUIDE)/built: docs/guide.md scripts/guide-examples $(DOS_KIT_FILES)
	@rm -rf $(DOS_GUIDE) && mkdir -p $(DOS_GUIDE)
	@for f in $$(scripts/guide-examples $< $(DOS_GUIDE)/src); do \
	  KV_WARNINGS="$(DOS_WARNINGS)" $(DOS_KIT)/kvcc -o $(DOS_GUIDE)/$$(basename $$f .cpp | tr a-z A-Z).COM $$f || exit 1; \
	done
	@touch $@

# Any INT 14h program on the driver's buffered port, run as a child.
KVRUN_SOURCES := $(call dos_sources,programs/kvrun)
$(DOS_OUT)/KVRUN.COM: $(KVRUN_SOURCES) $(wildcard programs/kvrun/*.h) $(DOS_KIT_FILES)
	$(call kit_program,-I. $(KVRUN_SOURCES))

# The driver in DOSBox, through the client library and its own calls, with the host peer.
$(DOS_OUT)/KVTEST.COM: $(DOS_PLATFORM) $(DOS_DRIVER) $(DOS_DRIVER_CHECK) $(call dos_objects,tests/dos/driver_checks.cpp) \
  platform/dos/korvel.ld
	$(dos_link)

# The timers and the break key, and the ways a program with the driver loaded ends.
$(DOS_OUT)/KVTIME.COM: $(DOS_PLATFORM) $(DOS_DRIVER) $(DOS_DRIVER_CHECK) $(call dos_objects,tests/dos/timer_checks.cpp) \
  platform/dos/korvel.ld
	$(dos_link)

# COM1 and COM2 of one DOSBox on a null-modem line.
$(DOS_OUT)/KVPAIR.COM: $(DOS_PLATFORM) $(DOS_DRIVER) $(DOS_DRIVER_CHECK) $(call dos_objects,tests/dos/pair_checks.cpp) \
  platform/dos/korvel.ld
	$(dos_link)

# How near the line rate COM1 to COM2 gets on one PC, with ReadBlock and with INT 14h.
$(DOS_OUT)/KVRATE.COM: $(DOS_PLATFORM) $(DOS_DRIVER) $(DOS_DRIVER_CHECK) $(call dos_objects,tests/dos/rate_checks.cpp) \
  platform/dos/korvel.ld
	$(dos_link)

# The platform layer alone, under stand-in driver functions.
$(DOS_OUT)/KVPLAT.COM: $(DOS_PLATFORM) $(DOS_CHECK) $(call dos_objects,tests/dos/platform_checks.cpp tests/dos/probes.S) \
  platform/dos/korvel.ld
	$(dos_link)

# The vector table as a program found it and left it; no driver in it.
$(DOS_OUT)/KVVECS.COM: $(DOS_RUNTIME) $(call dos_objects,tests/dos/vector_dump.cpp) platform/dos/korvel.ld
	$(dos_link)

# Every free vector a client could take, taken (and given back by a second run).
$(DOS_OUT)/KVFILL.COM: $(DOS_RUNTIME) $(call dos_objects,tests/dos/fill_vectors.cpp) platform/dos/korvel.ld
	$(dos_link)

# Vector 7Fh made to look like a resident copy of the driver (undone by a second run).
$(DOS_OUT)/KVSIGN.COM: $(DOS_RUNTIME) $(call dos_objects,tests/dos/sign_vector.cpp) platform/dos/korvel.ld
	$(dos_link)

# Its command tail as the runtime splits it.
$(DOS_OUT)/KVARGS.COM: $(DOS_RUNTIME) $(call dos_objects,tests/dos/arguments_dump.cpp) platform/dos/korvel.ld
	$(dos_link)

# Ctrl-Break issued from the timer tick while a child runs, for a PC whose keyboard never does.
$(DOS_OUT)/KVBRKAT.COM: $(DOS_PLATFORM) $(DOS_PROGRAM_HOOK) $(DOS_DRIVER) $(call dos_objects,tests/dos/break_after.cpp) \
  platform/dos/korvel.ld
	$(dos_link)

# A child for KVRUN that talks to COM1 through INT 14h alone: nothing of the driver is in it.
KVLINE_SOURCES := tests/dos/line_child.cpp tests/dos/bios_calls.cpp
$(DOS_OUT)/KVLINE.COM: $(KVLINE_SOURCES) $(wildcard tests/dos/*.h) $(DOS_KIT_FILES)
	$(call kit_program,-I. $(KVLINE_SOURCES))

# The peer at the other end of DOSBox's null-modem port, a host program.
$(DOS_OUT)/peer: tests/dos/peer.cpp tests/dos/exchange.h tests/dos/line_transfer.h tests/support/transfer_end.h \
  programs/kvxfer/frame.cpp programs/kvxfer/frame.h
	@mkdir -p $(@D)
	@echo "  host c++ $<"
	@g++ -std=c++20 -O2 -Wall -Wextra -I. -o $@ $< programs/kvxfer/frame.cpp

dos: deps $(DOS_KIT_FILES) $(DOS_PROGRAMS) $(DOS_OUT)/peer $(DOS_GUIDE)/built
	@for p in $(DOS_PROGRAMS); do echo "$$(basename $$p): $$(stat -c %s $$p) bytes"; done
	@echo "KORVEL.COM's memory block (PSP, image, BSS, stacks): $$(($$(sed -n 's/^ *\(0x[0-9a-f]*\) *__end = \.$$/\1/p' $(DOS_OUT)/KORVEL.COM.map))) bytes"

run-dos: dos
	tests/dos/run --show $(DOS_OUT)
