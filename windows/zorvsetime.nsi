; SPDX-FileCopyrightText: 2026 The zorvsetime developers
; SPDX-License-Identifier: GPL-3.0-or-later

; The Windows installer, for Debian's makensis (tools/windows-dist runs it):
;   makensis -DVERSION=0.01.20 -DVERSION4=0.1.20.0 -DFILES=FOLDER -DICON=ICO -DPICTURE=BMP
;            -DOUTFILE=SETUP.EXE [-DSIGN=COMMAND] zorvsetime.nsi
; FILES holds what is installed: zorvsetime.exe, zorvsetime.com, README.txt and LICENSE.txt.
; PICTURE is the 164x314 picture of the Welcome and Finish pages. SIGN, when given, is run on
; the uninstaller and on the installer once each is written, with the file's path after it.
; A per-machine install under Program Files, one Start-menu entry, the program's folder on the
; system's PATH (unless unticked, or /NOPATH), an uninstaller registered with Windows; /S runs
; the installer and the uninstaller without a word. The settings each user keeps in
; %USERPROFILE%\ubitx.files are theirs: neither touches them, and the uninstaller says so.

Unicode true
; A 64-bit installer for a 64-bit program (and Wine's 64-bit prefixes can run it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "ZORV Set Time"
!define PUBLISHER "The zorvsetime developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zorvsetime"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An upgrade goes where the last install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
!ifdef SIGN
  !uninstfinalize '${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!endif

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 ${PUBLISHER}. Licence: GNU GPL version 3 or later"

!include LogicLib.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, which sets a uBITX transceiver's clock from this computer's UTC clock, over the radio's USB serial (CAT) port.$\r$\n$\r$\nIt adds ${PRODUCT} to the Start menu, and the command zorvsetime to cmd and PowerShell.$\r$\n$\r$\n$_CLICK"
; The GPL asks for no acceptance: the page shows it, and Next goes on.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "${PRODUCT} is free software: you may use, share and change it under these terms."
!define MUI_COMPONENTSPAGE_NODESC
; Both through Explorer, so that the program and Notepad run as the user who is logged on,
; not with the installer's administrator rights.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show Readme"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION ShowReadme
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define SETTINGS_KEPT "The settings each user chose stay in their own folder, %USERPROFILE%\ubitx.files: to remove them too, delete that folder."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from the folder below. ${SETTINGS_KEPT}"
!define MUI_UNFINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} has been removed from this computer.$\r$\n$\r$\n${SETTINGS_KEPT}"
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; What an install puts in its folder; the uninstaller removes these names and nothing else.
!macro PROGRAM_FILES DO
  !insertmacro ${DO} "zorvsetime.exe"
  !insertmacro ${DO} "zorvsetime.com"
  !insertmacro ${DO} "README.txt"
  !insertmacro ${DO} "LICENSE.txt"
!macroend
!macro INSTALL_FILE NAME
  File "${FILES}\${NAME}"
!macroend
!macro DELETE_FILE NAME
  Delete "$INSTDIR\${NAME}"
!macroend
; The translations, one catalogue a language (tools/windows-dist lists them): locale\LL\LC_MESSAGES.
!include "${CATALOGUES}"
!macro INSTALL_CATALOGUE LANG
  SetOutPath "$INSTDIR\locale\${LANG}\LC_MESSAGES"
  File "${FILES}\locale\${LANG}\LC_MESSAGES\zorvsetime.mo"
!macroend
!macro DELETE_CATALOGUE LANG
  Delete "$INSTDIR\locale\${LANG}\LC_MESSAGES\zorvsetime.mo"
  RMDir "$INSTDIR\locale\${LANG}\LC_MESSAGES"
  RMDir "$INSTDIR\locale\${LANG}"
!macroend

; The folder's entry on the system's PATH, edited by the command line itself: the installer's
; strings would cut a PATH longer than 1,024 characters.
!define MACHINE_PATH '"$INSTDIR\zorvsetime.com" --machine-path'

; The class of the program's windows (the toolkit registers them under the program's name).
!define WINDOW_CLASS "zorvsetime"

; The program's window, open while its files are to be replaced: the user is asked to close
; it, as installers do; a silent install closes it as its close button does (the window saves
; its settings and ends).
Function CloseProgramWindow
  StrCpy $1 0
  ${Do}
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 == 0
      Return
    ${EndIf}
    ${If} ${Silent}
      ; Each of its windows in turn, for at most 10 s: the main window's close ends it.
      ${If} $1 >= 20
        Abort
      ${EndIf}
      IntOp $1 $1 + 1
      SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
      Sleep 500
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONINFORMATION "${PRODUCT} is open. Close its window, then choose Retry to go on." IDRETRY +2
      Abort
    ${EndIf}
  ${Loop}
FunctionEnd

Function StartProgram
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\zorvsetime.exe"'
FunctionEnd

Function ShowReadme
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\README.txt"'
FunctionEnd

Section "${PRODUCT}" SEC_PROGRAM
  SectionIn RO
  ; An earlier install in another folder is removed first, so that one program stays.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  ; A running program cannot be replaced: this user's watcher ends (its registration stays),
  ; told by the new command line, and starts again once the files are in place.
  SetDetailsPrint none
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  File "${FILES}\zorvsetime.com"
  nsExec::Exec '"$PLUGINSDIR\zorvsetime.com" --watcher stop'
  Pop $1
  Delete "$PLUGINSDIR\zorvsetime.com"
  SetDetailsPrint both
  Call CloseProgramWindow

  !insertmacro CATALOGUES INSTALL_CATALOGUE
  SetOutPath "$INSTDIR"
  !insertmacro PROGRAM_FILES INSTALL_FILE
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\zorvsetime.exe" "" "$INSTDIR\zorvsetime.exe" 0 \
    SW_SHOWNORMAL "" "Set a uBITX transceiver's clock from this computer's UTC clock"

  ; What Apps (Programs and Features) shows, and how it uninstalls.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zorvsetime.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size of what the section installs, in KB, as makensis counted it (GetSize would add its
  ; own line to the progress list).
  SectionGetSize ${SEC_PROGRAM} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; With the files in place: the user's watcher again, when one is registered.
Section "-Watcher again"
  nsExec::Exec '"$INSTDIR\zorvsetime.com" --watcher start'
  Pop $0
SectionEnd

Section "Add to PATH: zorvsetime in cmd and PowerShell" SEC_PATH
  nsExec::Exec '${MACHINE_PATH} add'
  Pop $0
  ${If} $0 == 0
    ; What the uninstaller takes off again.
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "OnPath" 1
  ${Else}
    MessageBox MB_ICONEXCLAMATION|MB_OK "The folder $INSTDIR could not be added to PATH: run zorvsetime from that folder, or install again." /SD IDOK
  ${EndIf}
SectionEnd

; Unticked on an install over one that had it: the entry goes.
Section "-Not on PATH"
  ${IfNot} ${SectionIsSelected} ${SEC_PATH}
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "OnPath"
    ${If} $0 == 1
      nsExec::Exec '${MACHINE_PATH} remove'
      Pop $0
      DeleteRegValue HKLM "${UNINSTALL_KEY}" "OnPath"
    ${EndIf}
  ${EndIf}
SectionEnd

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ; /NOPATH: a silent install that leaves PATH alone.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOPATH" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SEC_PATH}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  ; This user's plug-in watcher: its Run entry goes, and the running one ends before its
  ; program is deleted. Hidden, as nsExec runs a console program.
  nsExec::Exec '"$INSTDIR\zorvsetime.com" --auto-set off'
  Pop $0
  ; While the command line is still there to do it.
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "OnPath"
  ${If} $0 == 1
    nsExec::Exec '${MACHINE_PATH} remove'
    Pop $0
  ${EndIf}
  Delete "${SHORTCUT}"
  !insertmacro PROGRAM_FILES DELETE_FILE
  !insertmacro CATALOGUES DELETE_CATALOGUE
  RMDir "$INSTDIR\locale"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: anything the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
