# The library as a kit for a DOS programmer's own programs, in $(DOS_KIT):
#   lib/libkorvel.a  the DOS runtime, the driver and the client library
#   lib/near-calls-on/libkorvel-fixed.a, lib/near-calls-off/libkorvel-fixed.a
#                    the runtime's code fixed when the kit is built, one way each
#   lib/korvel.ld    the linker script of a tiny-model .COM
#   include/         client/korvel.h, the contract headers (the service table, the port
#                    record, the results) and the platform headers it needs, and <setjmp.h>
#   bin/KVBRKAT.COM  Ctrl-Break (or Ctrl-C) issued from the tick while a program runs, for testing its
#                    handling where nobody can press the key
#   flags            the compiler and link flags, as shell variables (the link goes through
#                    the compiler driver, with the compiler flags too)
#   kvcc             the one command: `kvcc myprog.cpp` builds MYPROG.COM
#   libexec/as       the assembler kvcc has the compiler run (16-bit near calls and
#                    addressing, build.mk)
# The programs of this tree are built through kvcc as well, so the recipe is the tested one.
# gcc-ar: an archive of link-time-optimised objects needs the compiler's plugin.
DOS_AR ?= gcc-ar
DOS_KIT_HEADERS := client/korvel.h contract/port_record.h contract/results.h contract/service_table.h \
  platform/platform.h platform/dos/primitives.h platform/files.h platform/command_tail.h
DOS_KIT_FIXED := $(DOS_KIT)/lib/near-calls-on/libkorvel-fixed.a $(DOS_KIT)/lib/near-calls-off/libkorvel-fixed.a
DOS_KIT_FILES := $(DOS_KIT)/lib/libkorvel.a $(DOS_KIT_FIXED) $(DOS_KIT)/lib/korvel.ld $(DOS_KIT)/include/setjmp.h $(DOS_KIT)/flags $(DOS_KIT)/kvcc $(DOS_ASSEMBLER) \
  $(addprefix $(DOS_KIT)/include/,$(DOS_KIT_HEADERS))

# A program's own hook is in it too; only a program that uses it links it.
$(DOS_KIT)/lib/libkorvel.a: $(DOS_PLATFORM_LTO) $(call dos_objects,platform/dos/program_hook.cpp) $(DOS_DRIVER)
	@mkdir -p $(@D)
	@echo "  dos ar   $@"
	@rm -f $@ && $(DOS_AR) rcs $@ $^

$(DOS_KIT)/lib/near-calls-on/libkorvel-fixed.a: $(call dos_fixed_objects,$(DOS_FIXED_SOURCES) platform/dos/program_hook.S,on)
	@mkdir -p $(@D)
	@echo "  dos ar   $@"
	@rm -f $@ && $(DOS_AR) rcs $@ $^

$(DOS_KIT)/lib/near-calls-off/libkorvel-fixed.a: $(call dos_fixed_objects,$(DOS_FIXED_SOURCES) platform/dos/program_hook.S,off)
	@mkdir -p $(@D)
	@echo "  dos ar   $@"
	@rm -f $@ && $(DOS_AR) rcs $@ $^

$(DOS_KIT)/bin/KVBRKAT.COM: $(DOS_OUT)/KVBRKAT.COM
	@mkdir -p $(@D) && cp $< $@

$(DOS_KIT)/lib/korvel.ld: platform/dos/korvel.ld
	@mkdir -p $(@D) && cp $< $@

# The runtime's own <setjmp.h>, found before the host's.
$(DOS_KIT)/include/setjmp.h: platform/dos/setjmp.h
	@mkdir -p $(@D) && cp $< $@

$(DOS_KIT)/include/%: %
	@mkdir -p $(@D) && cp $< $@

$(DOS_KIT)/kvcc: platform/dos/kvcc
	@mkdir -p $(@D) && cp $< $@ && chmod +x $@

$(DOS_KIT)/flags: platform/dos/build.mk platform/dos/kit.mk
	@mkdir -p $(@D)
	@printf 'KV_CXX="$${KV_CXX:-%s}"\n'"KV_CXXFLAGS='%s'\nKV_LDFLAGS='%s'\nKV_NEAR_CALLS=%s\nKV_FRAME_BYTES_MOST=%s\n" "$(DOS_CXX)" \
	  "$(DOS_PROGRAM_CXXFLAGS)" "$(DOS_PROGRAM_LDFLAGS)" "$(DOS_NEAR_CALLS)" "$(DOS_FRAME_BYTES_MOST)" >$@

# $(call kit_program,SOURCES): links $@ from SOURCES through the kit, with this tree's warnings.
kit_program = @KV_WARNINGS="$(DOS_WARNINGS)" $(DOS_KIT)/kvcc $(DOS_TREE_LINK) -o $@ $(1)
