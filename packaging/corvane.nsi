; Corvane's installer. scripts/package.sh runs makensis with
;   -DVERSION=<x.y.z[-suffix]> -DVERSION_NUMBER=<x.y.z.0> -DSTAGE=<folder with the files> -DOUTFILE=<path>
; Per user by default: %LOCALAPPDATA%\Programs\Corvane, no administrator. /S installs silently,
; /D=<folder> chooses the folder. Installing over a running Corvane ends it through its quit
; switch, replaces the program files, keeps the user's script and certificates, and starts it
; again. The uninstaller ends it, removes the scheduled tasks that start this copy (auto-start,
; certificate renewals), the files it installed, the shortcut and the entry in the installed-apps
; list, and keeps the user's script, settings and certificates unless "Remove my settings" is
; ticked (/REMOVESETTINGS when silent). Nothing of the user's in the folder is deleted.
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
; The class of corvane.exe's main window (src/shell/TrayProtocol.h).
!define MAIN_WINDOW_CLASS "CorvaneMainWindow"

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

; $R0 as one argument of a Windows command line (the rules CommandLineToArgvW reads back): in
; quotes, a quote escaped, and the back slashes before a quote or the closing one doubled. An ID
; with a blank must reach the quit switch whole, or the switch names another instance.
!macro QuoteArgument un
Function ${un}QuoteArgument
  Push $R2
  Push $R3
  Push $R4
  StrCpy $R1 '"'
  StrCpy $R3 ""
  StrCpy $R2 0
  ${Do}
    StrCpy $R4 $R0 1 $R2
    ${If} $R4 == ""
      ${Break}
    ${ElseIf} $R4 == "\"
      StrCpy $R3 "$R3\"
    ${ElseIf} $R4 == '"'
      StrCpy $R1 '$R1$R3$R3\"'
      StrCpy $R3 ""
    ${Else}
      StrCpy $R1 "$R1$R3$R4"
      StrCpy $R3 ""
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  StrCpy $R1 '$R1$R3$R3"'
  Pop $R4
  Pop $R3
  Pop $R2
FunctionEnd
!macroend
!insertmacro QuoteArgument ""
!insertmacro QuoteArgument "un."

; Ends the Corvane of the script in $INSTDIR, if it runs: its main window is of Corvane's class
; and titled "Corvane[<ID>]" (another program's window may bear the title), and
; "corvane.exe -quit -id=<ID>" closes it and waits for its process to end, exit code 1 when it
; stayed. $WasRunning tells whether it ran. One that will not end stops the set-up: its files
; are not replaced (nor deleted) under it.
!macro EndRunningCorvane un
Function ${un}EndRunningCorvane
  StrCpy $WasRunning 0
  IfFileExists "$INSTDIR\corvane.exe" 0 done
  ReadINIStr $0 "$INSTDIR\corvane.ini" "Config" "ID"
  FindWindow $1 "${MAIN_WINDOW_CLASS}" "Corvane[$0]"
  ${If} $1 == 0
    Goto done
  ${EndIf}
  StrCpy $WasRunning 1
  StrCpy $R0 "-id=$0"
  Call ${un}QuoteArgument
  again:
  ClearErrors
  ExecWait '"$INSTDIR\corvane.exe" -quit $R1' $2
  ${If} ${Errors}
    StrCpy $2 1
  ${EndIf}
  ; Without an ID the switch closes nothing and says 0: the window tells.
  FindWindow $1 "${MAIN_WINDOW_CLASS}" "Corvane[$0]"
  ${If} $2 != 0
  ${OrIf} $1 != 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Corvane ($INSTDIR) is still running and did not close when asked. Close it from its menu, then click Retry." /SD IDCANCEL IDRETRY again
    Abort "Corvane is still running: nothing was changed."
  ${EndIf}
  done:
FunctionEnd
!macroend
!insertmacro EndRunningCorvane ""
!insertmacro EndRunningCorvane "un."

; What the installer puts in $INSTDIR, one file at a time: the uninstaller deletes exactly these,
; never a folder with what else is in it (the install folder may be one the user already had,
; with a docs folder of the user's own). scripts/package.sh stages the same names.
!macro ProgramFiles do
  !insertmacro ${do} "corvane.exe"
  !insertmacro ${do} "corvane-cert.exe"
  !insertmacro ${do} "corvane-check.exe"
  !insertmacro ${do} "corvane-icons.bmp"
  !insertmacro ${do} "changelog.txt"
  !insertmacro ${do} "LICENSE.txt"
  !insertmacro ${do} "THIRD-PARTY-NOTICES.md"
  !insertmacro ${do} "docs\menu-script.md"
  !insertmacro ${do} "docs\certificates.md"
  !insertmacro ${do} "docs\corvane-cert.md"
  !insertmacro ${do} "docs\scheduled-tasks.md"
!macroend
!macro InstallFile name
  File "/oname=${name}" "${STAGE}\${name}"
!macroend
!macro DeleteFile name
  Delete "$INSTDIR\${name}"
!macroend

Section "Corvane" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call EndRunningCorvane
  SetOverwrite on
  CreateDirectory "$INSTDIR\docs"
  !insertmacro ProgramFiles InstallFile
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
  ; The auto-start task and the certificate renewals that start this copy, asked of the program
  ; itself while it is still there: a portable copy's tasks bear the same names and stay. Those
  ; registered with the highest privileges only an administrator may delete: the switch says so
  ; (5). The program is not run again elevated: it lies in a folder the user's own programs can
  ; write, so an administrator's rights would go to whatever was put there. The user is told.
  IfFileExists "$INSTDIR\corvane.exe" 0 tasks_done
  nsExec::Exec '"$INSTDIR\corvane.exe" -remove-own-tasks'
  Pop $0
  ${If} $0 == 5
    MessageBox MB_OK|MB_ICONINFORMATION "Some of this copy's scheduled tasks (auto-start or $\"Corvane certificate renewal$\") run with administrator rights, and only an administrator can remove them: open the Task Scheduler as an administrator and delete them there." /SD IDOK
  ${EndIf}
  tasks_done:
  !insertmacro ProgramFiles DeleteFile
  RMDir "$INSTDIR\docs"
  Delete "$SMPROGRAMS\Corvane.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; The folder goes only when nothing of the user's is left in it.
  RMDir "$INSTDIR"
SectionEnd

; The settings page writes its certificates to bin\certificats (a CA's NAME.pfx and NAME.serial,
; a server's NAME-certonly.pem, -privatekey.pem and -inters.pem): those kinds go, anything else
; a user keeps there stays with its folder. The ACME page's folder is Corvane's own.
Section /o "un.Remove my settings" UnSecSettings
  Delete "$INSTDIR\corvane.ini"
  Delete "$INSTDIR\bin\certificats\*.pfx"
  Delete "$INSTDIR\bin\certificats\*.serial"
  Delete "$INSTDIR\bin\certificats\*-certonly.pem"
  Delete "$INSTDIR\bin\certificats\*-privatekey.pem"
  Delete "$INSTDIR\bin\certificats\*-inters.pem"
  RMDir "$INSTDIR\bin\certificats"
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
