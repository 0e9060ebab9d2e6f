; The peer installer: extracts a folder to the plug-ins folder under TEMP,
; runs autorun.exe from there, waits for it and exits with its exit code;
; leaving removes the plug-ins folder. Built by bench/stub_start_compare.sh:
;   makensis -DSOURCE=FOLDER -DOUTFILE=OUT.exe extract_run.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
SilentInstall silent
Name "extract and run"
OutFile "${OUTFILE}"

Section
  InitPluginsDir
  SetOutPath "$PLUGINSDIR\payload"
  File /r "${SOURCE}/*"
  ExecWait '"$PLUGINSDIR\payload\autorun.exe"' $0
  ; the working folder must not hold the plug-ins folder it removes
  SetOutPath "$TEMP"
  SetErrorLevel $0
SectionEnd
