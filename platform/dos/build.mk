# The DOS build: KORVEL.COM from the portable sources and platform/dos.
DOS_OUT := $(BUILD)/dos
dos:
	@mkdir -p $(DOS_OUT)
