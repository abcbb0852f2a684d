; The Tarnix set-up: a per-machine install of the three programs, the
; codec's frame server and the test-pattern plug-in into one folder
; (Program Files\Tarnix by default), the Tarnix Reader Codec into the system
; directory with its Drivers32 registration (on 64-bit Windows the 32-bit
; codec into SysWOW64 and the 32-bit registry view, the 64-bit codec into
; System32 and the 64-bit view), Start-menu shortcuts, and an uninstaller
; listed under the Uninstall key. Made by scripts/package:
;   makensis -DVERSION=1.2.3 -DBIN=<folder of the files> [-DBIN64=<folder of the 64-bit codec>]
;            -DREADME=<the README.txt to install> -DOUTFILE=<file> tarnix.nsi
;
; Silent: /S; another folder: /D=FOLDER (last on the command line, unquoted).
; The uninstaller removes exactly what the set-up put there: the files it
; copied, its shortcuts, its registry values; a vidc.trnx value that named
; another codec before is put back.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!ifndef VERSION | BIN | README | OUTFILE
  !error "VERSION, BIN, README and OUTFILE must be defined (scripts/package does)"
!endif

!define PRODUCT "Tarnix"
; The publisher and copyright of every file the suite ships (the set-up, the
; Uninstall entry, the programs' version information).
!define PUBLISHER "Tarnix"
!define COPYRIGHT "Copyright (C) 2026 Tarnix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnix"
; The codec finds the plug-ins beside the installed converter through this
; value: the install folder.
!define INSTALL_KEY "Software\Tarnix"
!define INSTALL_DIR_VALUE "InstallDir"
; What vidc.trnx named before the set-up registered the codec, put back by
; the uninstaller.
!define PREVIOUS_CODEC_VALUE "PreviousCodec"
!define DRIVERS32_KEY "Software\Microsoft\Windows NT\CurrentVersion\Drivers32"
!define CODEC_VALUE "vidc.trnx"
; The name only: Windows finds the driver in the system directory; a path
; with a space in it fails there (measured under Wine: the value is cut at
; the first space).
!define CODEC_FILE "tarnixrc.dll"
!define UNINSTALLER "uninstall.exe"
!define README_FILE "README.txt"
!define SHORTCUTS "$SMPROGRAMS\Tarnix"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Tarnix"
InstallDirRegKey HKLM "${INSTALL_KEY}" "${INSTALL_DIR_VALUE}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

; Cancel asks first (a silent run never asks). The last page offers to start
; the converter and to show the README; both are checked, and a silent run
; shows no page and starts nothing.
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\tarnixconv.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Tarnix"
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show README"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION ShowReadme
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The README in the program that opens text files, or in Notepad where no
; program is registered for them (seen in a fresh Wine prefix: no .txt
; association, and the open did nothing).
Function ShowReadme
  ClearErrors
  ExecShell "open" "$INSTDIR\${README_FILE}"
  ${If} ${Errors}
    Exec '"$WINDIR\notepad.exe" "$INSTDIR\${README_FILE}"'
  ${EndIf}
FunctionEnd

; CheckFree PATH: a file that a running program holds (the converter, or a
; player that has the codec loaded) cannot be replaced or removed. Nothing
; has been changed when this is asked: Retry tries again, Cancel (and a
; silent run) ends with nothing installed or removed.
!macro DEFINE_CHECK_FREE PREFIX
Function ${PREFIX}CheckFree
  Exch $R0
  Push $R1
  ${If} ${FileExists} "$R0"
    retry:
    ClearErrors
    FileOpen $R1 "$R0" a
    ${If} ${Errors}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "$R0 is in use.$\r$\n$\r$\nClose the program that uses it and choose Retry." \
        /SD IDCANCEL IDRETRY retry
      DetailPrint "$R0 is in use: nothing was changed."
      SetErrorLevel 3
      Quit
    ${EndIf}
    FileClose $R1
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro DEFINE_CHECK_FREE ""
!insertmacro DEFINE_CHECK_FREE "un."

!macro CHECK_FREE PREFIX PATH
  Push "${PATH}"
  Call ${PREFIX}CheckFree
!macroend

!macro CHECK_ALL_FREE PREFIX FOLDER
  !insertmacro CHECK_FREE "${PREFIX}" "${FOLDER}\tarnixconv.exe"
  !insertmacro CHECK_FREE "${PREFIX}" "${FOLDER}\codecprefs.exe"
  !insertmacro CHECK_FREE "${PREFIX}" "${FOLDER}\speakerset.exe"
  !insertmacro CHECK_FREE "${PREFIX}" "${FOLDER}\testpattern.rxp"
  !insertmacro CHECK_FREE "${PREFIX}" "${FOLDER}\tarnixsrv.exe"
  !insertmacro CHECK_FREE "${PREFIX}" "$SYSDIR\${CODEC_FILE}"
!ifdef BIN64
  ${If} ${RunningX64}
    ; The 64-bit system directory, which a 32-bit program sees only with
    ; the file system redirection off.
    ${DisableX64FSRedirection}
    !insertmacro CHECK_FREE "${PREFIX}" "$SYSDIR\${CODEC_FILE}"
    ${EnableX64FSRedirection}
  ${EndIf}
!endif
!macroend

; REGISTER_CODEC: vidc.trnx names our codec in the registry view chosen by
; SetRegView; a value that named another codec before is kept, in the same
; view, for the uninstaller. The view's InstallDir tells that codec where
; the frame server and the plug-ins are.
!macro REGISTER_CODEC
  WriteRegStr HKLM "${INSTALL_KEY}" "${INSTALL_DIR_VALUE}" "$INSTDIR"
  ClearErrors
  ReadRegStr $0 HKLM "${DRIVERS32_KEY}" "${CODEC_VALUE}"
  ${IfNot} ${Errors}
  ${AndIf} $0 != "${CODEC_FILE}"
    ; Another codec had the name: kept for the uninstaller.
    WriteRegStr HKLM "${INSTALL_KEY}" "${PREVIOUS_CODEC_VALUE}" "$0"
  ${EndIf}
  WriteRegStr HKLM "${DRIVERS32_KEY}" "${CODEC_VALUE}" "${CODEC_FILE}"
!macroend

; UNREGISTER_CODEC: the view chosen by SetRegView as it was before the
; set-up: the other codec's value back, or ours gone.
!macro UNREGISTER_CODEC
  ClearErrors
  ReadRegStr $0 HKLM "${INSTALL_KEY}" "${PREVIOUS_CODEC_VALUE}"
  ${IfNot} ${Errors}
    WriteRegStr HKLM "${DRIVERS32_KEY}" "${CODEC_VALUE}" "$0"
  ${Else}
    ReadRegStr $0 HKLM "${DRIVERS32_KEY}" "${CODEC_VALUE}"
    ${If} $0 == "${CODEC_FILE}"
      DeleteRegValue HKLM "${DRIVERS32_KEY}" "${CODEC_VALUE}"
    ${EndIf}
  ${EndIf}
  DeleteRegValue HKLM "${INSTALL_KEY}" "${INSTALL_DIR_VALUE}"
  DeleteRegValue HKLM "${INSTALL_KEY}" "${PREVIOUS_CODEC_VALUE}"
  DeleteRegKey /ifempty HKLM "${INSTALL_KEY}"
!macroend

Section "Tarnix"
  SetShellVarContext all
  SetOverwrite on

  ; An earlier version in another folder goes first, through its own
  ; uninstaller (which also puts back what it replaced), so that one
  ; version and one Uninstall entry remain.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
    !insertmacro CHECK_ALL_FREE "" "$0"
    DetailPrint "Removing the earlier version in $0"
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
    ${If} $1 != 0
      MessageBox MB_OK|MB_ICONSTOP "The earlier version in $0 could not be removed (status $1)." /SD IDOK
      SetErrorLevel 4
      Quit
    ${EndIf}
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
  ${EndIf}

  !insertmacro CHECK_ALL_FREE "" "$INSTDIR"

  SetOutPath "$INSTDIR"
  File "${BIN}/tarnixconv.exe"
  File "${BIN}/codecprefs.exe"
  File "${BIN}/speakerset.exe"
  File "${BIN}/testpattern.rxp"
  File "${BIN}/tarnixsrv.exe"
  File "/oname=${README_FILE}" "${README}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; A 32-bit set-up's system directory is the 32-bit one (SysWOW64 on
  ; 64-bit Windows), and its registry view the 32-bit one: where a 32-bit
  ; player looks for the codec.
  SetOutPath "$SYSDIR"
  File "${BIN}/${CODEC_FILE}"
  !insertmacro REGISTER_CODEC
!ifdef BIN64
  ; On 64-bit Windows the 64-bit codec for 64-bit players: System32 and the
  ; 64-bit view, each registered on its own.
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    SetOutPath "$SYSDIR"
    File "${BIN64}/${CODEC_FILE}"
    ${EnableX64FSRedirection}
    SetRegView 64
    !insertmacro REGISTER_CODEC
    SetRegView 32
  ${EndIf}
!endif
  SetOutPath "$INSTDIR"

  CreateDirectory "${SHORTCUTS}"
  CreateShortcut "${SHORTCUTS}\Tarnix Reader Codec 変換.lnk" "$INSTDIR\tarnixconv.exe"
  CreateShortcut "${SHORTCUTS}\Zentrope.lnk" "$INSTDIR\codecprefs.exe"
  CreateShortcut "${SHORTCUTS}\AC3 DTS Decoder Configuration.lnk" "$INSTDIR\speakerset.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnixconv.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${GetSize} "$SYSDIR" "/M=${CODEC_FILE} /S=0K /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  !insertmacro CHECK_ALL_FREE "un." "$INSTDIR"

  !insertmacro UNREGISTER_CODEC
  Delete "$SYSDIR\${CODEC_FILE}"
!ifdef BIN64
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro UNREGISTER_CODEC
    SetRegView 32
    ${DisableX64FSRedirection}
    Delete "$SYSDIR\${CODEC_FILE}"
    ${EnableX64FSRedirection}
  ${EndIf}
!endif

  Delete "${SHORTCUTS}\Tarnix Reader Codec 変換.lnk"
  Delete "${SHORTCUTS}\Zentrope.lnk"
  Delete "${SHORTCUTS}\AC3 DTS Decoder Configuration.lnk"
  RMDir "${SHORTCUTS}"

  Delete "$INSTDIR\tarnixconv.exe"
  Delete "$INSTDIR\codecprefs.exe"
  Delete "$INSTDIR\speakerset.exe"
  Delete "$INSTDIR\testpattern.rxp"
  Delete "$INSTDIR\tarnixsrv.exe"
  Delete "$INSTDIR\${README_FILE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: whatever the user put there stays.
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
