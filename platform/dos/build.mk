# The DOS build: KORVEL.COM and the DOS-side test programs, tiny-model .COM files from
# g++ -m16 and GNU ld with our own linker script.
# Near calls on (the default): the compiler's output rewritten to 16-bit near calls, returns
# and addressing by the kit's assembler (below). DOS_NEAR_CALLS=off builds with g++ -m16's
# own output, 32-bit calls and returns, into a folder of its own.
DOS_NEAR_CALLS ?= on
ifeq ($(filter on off,$(DOS_NEAR_CALLS)),)
$(error DOS_NEAR_CALLS is on or off, not "$(DOS_NEAR_CALLS)")
endif
DOS_OUT_NEAR_CALLS_OFF := $(BUILD)/dos-near-calls-off
DOS_OUT := $(if $(filter on,$(DOS_NEAR_CALLS)),$(BUILD)/dos,$(DOS_OUT_NEAR_CALLS_OFF))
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
DOS_USE_ASSEMBLER_on := -B$(dir $(DOS_ASSEMBLER))
DOS_USE_ASSEMBLER := $(DOS_USE_ASSEMBLER_$(DOS_NEAR_CALLS))

# No frame pointer: EBP is one more register for the compiler, and no frame to set up.
# Arguments in registers: fewer pushes, each a 32-bit one with a prefix in 16-bit code (the
# interrupt gate takes them so too; the other assembly functions with arguments are declared
# KORVEL_STACK_ARGUMENTS).
# Call-frame information for every instruction: the near-call rewrite reads the stack from it.
# Line tables (-g1; they change no instruction, and the image holds none) let it name the
# source line of what it refuses.
# Switches as compare chains: a table of 32-bit addresses costs more than the compares.
# Data aligned as the ABI asks only: wider alignment of arrays is for cache lines and vector
# loads, and pads the image and the memory block.
# EBX free for a function to use without saving it: fewer 32-bit pushes and pops than the
# saves it costs callers (no assembly function that calls C++ keeps a value in it).
# A function inlined only where that shrinks the code or where it has one caller: -Oz alone
# still inlines what `inline` asks for up to a size.
# The program's stack (platform/dos/startup.S), and of it what one function's frame may take
# at most: the rest is what the DOS tests measure the driver's services and handlers, DOS and
# the BIOS use on top of a program (about 640 bytes), which kvcc checks each frame against.
DOS_STACK_BYTES := 1792
DOS_FRAME_BYTES_MOST := 1152
DOS_CODEFLAGS := -m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-stack-protector \
  -mgeneral-regs-only -mpreferred-stack-boundary=2 -fasynchronous-unwind-tables -g1 \
  -ffunction-sections -fdata-sections -Oz -flto -fomit-frame-pointer -mregparm=3 \
  -fno-jump-tables -malign-data=abi -fcall-used-ebx -finline-limit=0 -DKORVEL_DOS -DKORVEL_STACK_BYTES=$(DOS_STACK_BYTES)
# What a program's own sources are compiled with, in the tree and in the library's kit.
# A function that can end without its return is an error: compiled freestanding, main too
# returns what happens to be in AX, and that becomes the exit status.
DOS_PROGRAM_CXXFLAGS := $(DOS_CODEFLAGS) -std=c++20 -fno-exceptions -fno-rtti -fno-threadsafe-statics -Werror=return-type
DOS_WARNINGS := -Wall -Wextra -Werror -Wno-missing-field-initializers
DOS_CXXFLAGS := $(DOS_PROGRAM_CXXFLAGS) $(DOS_WARNINGS) -I.
# Linked by the compiler driver, which runs link-time optimisation over the whole program
# first: calls across files are inlined and the code nobody calls goes. The kit's programs
# link so too, with the kit's copy of the linker script.
DOS_PROGRAM_LDFLAGS := -nostdlib -static -Wl,--gc-sections
# The tree's own programs have no static constructors: the linker script checks it.
DOS_TREE_LINK := -Wl,--defsym,korvelNoConstructors=1
DOS_LDFLAGS := $(DOS_CODEFLAGS) $(DOS_PROGRAM_LDFLAGS) $(DOS_TREE_LINK) -Wl,-T,platform/dos/korvel.ld

dos_sources = $(shell find $(1) -name '*.cpp' 2>/dev/null | sort)
dos_objects = $(patsubst %,$(DOS_OBJ)/%.o,$(1))

# Code fixed when it is built, not at the link: the hand-written assembly (it calls and returns
# as platform/dos/calls.inc says) and the helpers the compiler calls, which link-time
# optimisation must not see (a call to them appears only once it has run). Built both ways,
# each into a folder named after its way; $(call dos_fixed_objects,SOURCES,on|off).
DOS_FIXED_CPP := platform/dos/division64.cpp
DOS_FIXED_SOURCES := $(filter-out platform/dos/program_hook.S,$(wildcard platform/dos/*.S)) $(DOS_FIXED_CPP)
dos_fixed_objects = $(patsubst %,$(DOS_OBJ)/near-calls-$(2)/%.o,$(1))
# What the C++ of the kit's users needs and the tree's programs do not use: in the kit's
# archives only, where a program links a part only when it uses it.
DOS_CXX_SUPPORT := platform/dos/near_heap.cpp platform/dos/exit_functions.cpp platform/dos/fatal_error.cpp \
  platform/dos/setjmp.S platform/dos/division64.cpp

# A program's own interrupt hook, for the programs that define one.
DOS_PROGRAM_HOOK := $(call dos_fixed_objects,platform/dos/program_hook.S,$(DOS_NEAR_CALLS)) \
  $(call dos_objects,platform/dos/program_hook.cpp)
DOS_PLATFORM_LTO := $(filter-out $(DOS_PROGRAM_HOOK) $(call dos_objects,$(DOS_FIXED_CPP)),\
  $(call dos_objects,$(call dos_sources,platform/dos) platform/command_tail.cpp))
DOS_PLATFORM := $(filter-out $(call dos_objects,$(DOS_CXX_SUPPORT)),$(DOS_PLATFORM_LTO)) \
  $(call dos_fixed_objects,$(filter-out $(DOS_CXX_SUPPORT),$(DOS_FIXED_SOURCES)),$(DOS_NEAR_CALLS))
# The runtime alone, without the driver's entry points (and the driver functions they call).
DOS_RUNTIME := $(filter-out %/entry_stubs.S.o %/entries.cpp.o,$(DOS_PLATFORM))
DOS_DRIVER := $(call dos_objects,$(call dos_sources,driver client))
DOS_CHECK := $(call dos_objects,tests/dos/check.cpp)
DOS_BIOS_CALLS := $(call dos_objects,tests/dos/bios_calls.cpp)
DOS_DRIVER_CHECK := $(DOS_CHECK) $(DOS_BIOS_CALLS) $(call dos_objects,tests/dos/dos_calls.cpp tests/dos/stack_use.cpp)
DOS_PROGRAMS := $(DOS_OUT)/KORVEL.COM $(DOS_OUT)/KVTEST.COM $(DOS_OUT)/KVPAIR.COM $(DOS_OUT)/KVPLAT.COM \
  $(DOS_OUT)/KVVECS.COM $(DOS_OUT)/KVFILL.COM $(DOS_OUT)/KVSIGN.COM $(DOS_OUT)/KVTIME.COM $(DOS_OUT)/KVARGS.COM \
  $(DOS_OUT)/KVRUN.COM $(DOS_OUT)/KVLINE.COM $(DOS_OUT)/KVRATE.COM $(DOS_OUT)/KVXFER.COM \
  $(DOS_OUT)/KVECHO.COM $(DOS_OUT)/KVBRKAT.COM $(DOS_OUT)/KVTERM.COM

$(DOS_ASSEMBLER): $(DOS_ASSEMBLER_SOURCES) $(wildcard tools/near_calls/*.h)
	@mkdir -p $(@D)
	@echo "  host c++ $@"
	@g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. -o $@ $(DOS_ASSEMBLER_SOURCES)

$(DOS_OBJ)/%.cpp.o: %.cpp platform/dos/build.mk $(DOS_ASSEMBLER)
	@mkdir -p $(@D)
	@echo "  dos c++  $<"
	@$(DOS_CXX) $(DOS_CXXFLAGS) $(DOS_USE_ASSEMBLER) -MMD -MP -c $< -o $@

$(DOS_OBJ)/near-calls-on/%.S.o: %.S platform/dos/build.mk
	@mkdir -p $(@D)
	@echo "  dos as   $< (near calls on)"
	@$(DOS_CXX) $(DOS_CODEFLAGS) -DKORVEL_NEAR_CALLS=1 -I. -MMD -MP -c $< -o $@

$(DOS_OBJ)/near-calls-off/%.S.o: %.S platform/dos/build.mk
	@mkdir -p $(@D)
	@echo "  dos as   $< (near calls off)"
	@$(DOS_CXX) $(DOS_CODEFLAGS) -DKORVEL_NEAR_CALLS=0 -I. -MMD -MP -c $< -o $@

$(DOS_OBJ)/near-calls-on/%.cpp.o: %.cpp platform/dos/build.mk $(DOS_ASSEMBLER)
	@mkdir -p $(@D)
	@echo "  dos c++  $< (near calls on)"
	@$(DOS_CXX) $(DOS_CXXFLAGS) -fno-lto $(DOS_USE_ASSEMBLER_on) -MMD -MP -c $< -o $@

$(DOS_OBJ)/near-calls-off/%.cpp.o: %.cpp platform/dos/build.mk
	@mkdir -p $(@D)
	@echo "  dos c++  $< (near calls off)"
	@$(DOS_CXX) $(DOS_CXXFLAGS) -fno-lto -MMD -MP -c $< -o $@

-include $(shell find $(DOS_OBJ) -name '*.d' 2>/dev/null)

# The size limit of one segment is asserted in the linker script.
dos_link = @echo "  dos ld   $@" && $(DOS_CXX) $(DOS_LDFLAGS) $(DOS_USE_ASSEMBLER) -o $@ $(filter %.o,$^)

include platform/dos/kit.mk

# The product: the port report, built as any program on the library is.
$(DOS_OUT)/KORVEL.COM: utility/port_report.cpp $(DOS_KIT_FILES)
	$(call kit_program,--map $<)

# The file mover, its protocols and its own frames.
KVXFER_SOURCES := $(wildcard programs/kvxfer/*.cpp programs/transfer/*.cpp) programs/common/serial_line.cpp
$(DOS_OUT)/KVXFER.COM: $(KVXFER_SOURCES) $(wildcard programs/kvxfer/*.h programs/transfer/*.h programs/common/*.h) $(DOS_KIT_FILES)
	$(call kit_program,-I. $(KVXFER_SOURCES))

# The echo.
KVECHO_SOURCES := programs/kvecho/kvecho.cpp programs/common/serial_line.cpp
$(DOS_OUT)/KVECHO.COM: $(KVECHO_SOURCES) $(wildcard programs/common/*.h) $(DOS_KIT_FILES)
	$(call kit_program,-I. $(KVECHO_SOURCES))

# The terminal, with the transfer core for its downloads.
KVTERM_SOURCES := $(call dos_sources,programs/kvterm) $(call dos_sources,programs/transfer) \
  programs/common/serial_line.cpp programs/common/line_format.cpp
$(DOS_OUT)/KVTERM.COM: $(KVTERM_SOURCES) $(wildcard programs/kvterm/*.h programs/transfer/*.h programs/common/*.h) $(DOS_KIT_FILES)
	$(call kit_program,-I. $(KVTERM_SOURCES))

# The guide's examples, each built as a reader of the guide builds it.
DOS_GUIDE := $(DOS_OUT)/guide
$(DOS_GUIDE)/built: docs/guide.md scripts/guide-examples $(DOS_KIT_FILES)
	@rm -rf $(DOS_GUIDE) && mkdir -p $(DOS_GUIDE)
	@for f in $$(scripts/guide-examples $< $(DOS_GUIDE)/src); do \
	  KV_WARNINGS="$(DOS_WARNINGS)" $(DOS_KIT)/kvcc -o $(DOS_GUIDE)/$$(basename $$f .cpp | tr a-z A-Z).COM $$f || exit 1; \
	done
	@touch $@

# Any INT 14h program on the driver's buffered port, run as a child.
KVRUN_SOURCES := $(call dos_sources,programs/kvrun) programs/common/line_format.cpp
$(DOS_OUT)/KVRUN.COM: $(KVRUN_SOURCES) $(wildcard programs/kvrun/*.h programs/common/*.h) $(DOS_KIT_FILES)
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

# How near the line rate COM1 to COM2 gets on one PC, with ReadBlock and with INT 14h, also
# behind KVRUN's line filter.
$(DOS_OUT)/KVRATE.COM: $(DOS_PLATFORM) $(DOS_PROGRAM_HOOK) $(DOS_DRIVER) $(DOS_DRIVER_CHECK) \
  $(call dos_objects,tests/dos/rate_checks.cpp programs/kvrun/line_filter.cpp) platform/dos/korvel.ld
	$(dos_link)

# The platform layer alone, under stand-in driver functions.
$(DOS_OUT)/KVPLAT.COM: $(DOS_PLATFORM) $(DOS_CHECK) $(call dos_objects,tests/dos/platform_checks.cpp) \
  $(call dos_fixed_objects,tests/dos/probes.S,$(DOS_NEAR_CALLS)) \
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
$(DOS_OUT)/peer: tests/dos/peer.cpp tests/dos/exchange.h tests/dos/line_transfer.h tests/support/varied_bytes.h
	@mkdir -p $(@D)
	@echo "  host c++ $<"
	@g++ -std=c++20 -O2 -Wall -Wextra -I. -o $@ $<

# The differential corpus (tests/dos/corpus): every program built for the host, whose output
# is the reference, and with kvcc, near calls on (NAMEN.COM) and off (NAMEF.COM), each also
# with noipa on the functions meant to stay calls (NAMENI.COM, NAMEFI.COM). programs.txt
# lists them with their arguments, expected.txt is what each must print, in that order.
CORPUS_DIR := tests/dos/corpus
CORPUS := $(sort $(basename $(notdir $(wildcard $(CORPUS_DIR)/*.cpp))))
CORPUS_OUT := $(DOS_OUT)/corpus
CORPUS_ARGUMENTS_argv := alpha beta
CORPUS_HOST_FLAGS := -m32 -O2 -std=c++20 -fno-exceptions -fno-rtti
corpus_dos_name = $(shell echo $(1) | tr a-z A-Z)

# $(call corpus_program,NAME): the rules of one program of the corpus.
define corpus_program
$(CORPUS_OUT)/$(call corpus_dos_name,$(1))N.COM: $(CORPUS_DIR)/$(1).cpp $(CORPUS_DIR)/corpus.h $(DOS_KIT_FILES)
	@mkdir -p $$(@D) && $(DOS_KIT)/kvcc --near-calls=on -o $$@ $$<
$(CORPUS_OUT)/$(call corpus_dos_name,$(1))NI.COM: $(CORPUS_DIR)/$(1).cpp $(CORPUS_DIR)/corpus.h $(DOS_KIT_FILES)
	@mkdir -p $$(@D) && $(DOS_KIT)/kvcc --near-calls=on -DCORPUS_NOIPA -o $$@ $$<
$(CORPUS_OUT)/$(call corpus_dos_name,$(1))F.COM: $(CORPUS_DIR)/$(1).cpp $(CORPUS_DIR)/corpus.h $(DOS_KIT_FILES)
	@mkdir -p $$(@D) && $(DOS_KIT)/kvcc --near-calls=off -o $$@ $$<
$(CORPUS_OUT)/$(call corpus_dos_name,$(1))FI.COM: $(CORPUS_DIR)/$(1).cpp $(CORPUS_DIR)/corpus.h $(DOS_KIT_FILES)
	@mkdir -p $$(@D) && $(DOS_KIT)/kvcc --near-calls=off -DCORPUS_NOIPA -o $$@ $$<
$(CORPUS_OUT)/host/$(1).txt: $(CORPUS_DIR)/$(1).cpp $(CORPUS_DIR)/corpus.h
	@mkdir -p $$(@D)
	@echo "  host c++ $$<"
	@g++ $(CORPUS_HOST_FLAGS) -o $$(@D)/$(1) $$< && g++ $(CORPUS_HOST_FLAGS) -DCORPUS_NOIPA -o $$(@D)/$(1)-noipa $$<
	@$$(@D)/$(1) $(CORPUS_ARGUMENTS_$(1)) >$$@.new && $$(@D)/$(1)-noipa $(CORPUS_ARGUMENTS_$(1)) >>$$@.new && mv $$@.new $$@
endef
$(foreach p,$(CORPUS),$(eval $(call corpus_program,$(p))))

CORPUS_PROGRAMS := $(foreach p,$(CORPUS),$(addprefix $(CORPUS_OUT)/$(call corpus_dos_name,$(p)),N.COM NI.COM F.COM FI.COM))
$(CORPUS_OUT)/expected.txt: $(foreach p,$(CORPUS),$(CORPUS_OUT)/host/$(p).txt)
	@cat $^ >$@
$(CORPUS_OUT)/programs.txt: platform/dos/build.mk $(wildcard $(CORPUS_DIR)/*.cpp)
	@mkdir -p $(@D)
	@rm -f $@ && $(foreach p,$(CORPUS),echo "$(call corpus_dos_name,$(p)) $(CORPUS_ARGUMENTS_$(p))" >>$@ &&) true
corpus: $(CORPUS_PROGRAMS) $(CORPUS_OUT)/expected.txt $(CORPUS_OUT)/programs.txt

# The corpus is built both ways by every kit: the build with near calls on has it.
dos: deps $(DOS_KIT_FILES) $(DOS_KIT)/bin/KVBRKAT.COM $(DOS_PROGRAMS) $(DOS_OUT)/peer $(DOS_GUIDE)/built $(if $(filter on,$(DOS_NEAR_CALLS)),corpus)
	@for p in $(DOS_PROGRAMS); do echo "$$(basename $$p): $$(stat -c %s $$p) bytes"; done
	@echo "KORVEL.COM's memory block (PSP, image, BSS, stacks): $$(($$(sed -n 's/^ *\(0x[0-9a-f]*\) *__end = \.$$/\1/p' $(DOS_OUT)/KORVEL.COM.map))) bytes"

run-dos: dos
	tests/dos/run --show $(DOS_OUT)
