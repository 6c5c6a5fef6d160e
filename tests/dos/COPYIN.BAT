@ECHO OFF
REM Under KVRUN: a byte to the host peer says that COM1 is ready, then its file comes.
COPY READY.TXT COM1 > NUL
COPY COM1 IN.TXT > NUL
