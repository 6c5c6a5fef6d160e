@ECHO OFF
REM Under KVRUN: sends the file to the host peer.
COPY SEND.TXT COM1 > NUL
