; Corvane's installer. scripts/package.sh runs makensis with
;   -DVERSION=<x.y.z[-suffix]> -DVERSION_NUMBER=<x.y.z.0> -DSTAGE=<folder with the files> -DOUTFILE=<path>
; Per user by default: %LOCALAPPDATA%\Programs\Corvane, no administrator. /S installs silently,
; /D=<folder> chooses the folder. Installing over a running Corvane ends it through its quit
; switch, replaces the program files, keeps the user's script and certificates, and starts it
; again. The uninstaller ends it, removes the auto-start task, the files, the shortcut and the
; entry in the installed-apps list, and keeps the user's script, settings and certificates
; unless "Remove my settings" is ticked (/REMOVESETTINGS when silent).
; Corvane is a 64-bit program: so is its installer (it also runs where no 32-bit support is installed).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Corvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane"
!define SETTINGS_KEY "Software\corvane64"
!define AUTOSTART_TASK "AutoStartZeffoSQ"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Corvane"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION_NUMBER}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "CompanyName" "${PRODUCT}"
VIAddVersionKey "LegalCopyright" "GNU General Public License, version 2 or later"

!define MUI_ICON "${STAGE}\corvane.ico"
!define MUI_UNICON "${STAGE}\corvane.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\corvane.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Corvane"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var WasRunning

; Ends the Corvane of the script in $INSTDIR, if it runs: its window is titled "Corvane[<ID>]",
; and "corvane.exe -quit -id=<ID>" asks it to close. $WasRunning tells whether it ran.
!macro EndRunningCorvane un
Function ${un}EndRunningCorvane
  StrCpy $WasRunning 0
  IfFileExists "$INSTDIR\corvane.exe" 0 done
  ReadINIStr $0 "$INSTDIR\corvane.ini" "Config" "ID"
  FindWindow $1 "" "Corvane[$0]"
  ${If} $1 == 0
    Goto done
  ${EndIf}
  StrCpy $WasRunning 1
  ExecWait '"$INSTDIR\corvane.exe" -quit -id=$0'
  ; Up to 30 seconds for it to let go of its files.
  StrCpy $2 0
  ${Do}
    FindWindow $1 "" "Corvane[$0]"
    ${If} $1 == 0
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $2 $2 + 1
  ${LoopUntil} $2 >= 120
  done:
FunctionEnd
!macroend
!insertmacro EndRunningCorvane ""
!insertmacro EndRunningCorvane "un."

Section "Corvane" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call EndRunningCorvane
  SetOverwrite on
  File "${STAGE}\corvane.exe"
  File "${STAGE}\corvane-cert.exe"
  File "${STAGE}\corvane-check.exe"
  File "${STAGE}\corvane-icons.bmp"
  File "${STAGE}\changelog.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.md"
  SetOutPath "$INSTDIR\docs"
  File /r "${STAGE}\docs\*.*"
  SetOutPath "$INSTDIR"
  ; The user's script stays as it is: only a first install gets the starter.
  SetOverwrite off
  File "${STAGE}\corvane.ini"
  SetOverwrite on
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\Corvane.lnk" "$INSTDIR\corvane.exe" "" "$INSTDIR\corvane.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\corvane.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; A Corvane that was running comes back (in a silent install too).
  ${If} $WasRunning == 1
    Exec '"$INSTDIR\corvane.exe"'
  ${EndIf}
SectionEnd

Section "un.Corvane" UnSecMain
  SectionIn RO
  Call un.EndRunningCorvane
  ; The auto-start task is Corvane's own (its fixed name); nothing else is named so.
  nsExec::Exec 'schtasks.exe /Delete /TN "${AUTOSTART_TASK}" /F'
  Pop $0
  ${If} $0 != 0
    ; The task runs with the highest privileges, so only an administrator may delete it: Corvane's
    ; own switch does, elevated (Windows asks), while the program is still there.
    nsExec::Exec 'schtasks.exe /Query /TN "${AUTOSTART_TASK}"'
    Pop $0
    ${If} $0 == 0
      ExecShellWait "runas" "$INSTDIR\corvane.exe" "-autostart-delete"
    ${EndIf}
  ${EndIf}
  Delete "$INSTDIR\corvane.exe"
  Delete "$INSTDIR\corvane-cert.exe"
  Delete "$INSTDIR\corvane-check.exe"
  Delete "$INSTDIR\corvane-icons.bmp"
  Delete "$INSTDIR\changelog.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.md"
  RMDir /r "$INSTDIR\docs"
  Delete "$SMPROGRAMS\Corvane.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; The folder goes only when nothing of the user's is left in it.
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.Remove my settings" UnSecSettings
  Delete "$INSTDIR\corvane.ini"
  RMDir /r "$INSTDIR\bin\certificats"
  RMDir "$INSTDIR\bin"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  RMDir /r "$LOCALAPPDATA\Corvane\acme"
  RMDir "$LOCALAPPDATA\Corvane"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  ; Silent: "Remove my settings" only when asked for.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    SectionGetFlags ${UnSecSettings} $2
    IntOp $2 $2 | ${SF_SELECTED}
    SectionSetFlags ${UnSecSettings} $2
  ${EndIf}
FunctionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecSettings} "Also delete your menu script (corvane.ini), the settings in the registry, and the certificates and keys Corvane made."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
