; The Windows installer, made by makensis from the deployable folder (cmake/WindowsDeploy.cmake).
; Defined on the command line: VERSION, RUNTIME_DIR, ICON, OUTFILE.
; The application keeps its settings beside itself and writes the machine-wide Run key, so it is
; installed for all users into Program Files with administrator rights.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define APP "Lanvoy"
!define PUBLISHER "Orvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define MENU_DIR "$SMPROGRAMS\${APP}"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
; An upgrade goes where the installed copy is, so that its settings are found again.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${APP}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© ${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "${APP} ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\lanvoy.exe"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE OwnFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

; The uninstaller removes the whole program folder, so the program never shares a folder with
; anything else: a chosen folder not named after it gets a folder of its own inside.
Function OwnFolder
    ${GetFileName} "$INSTDIR" $0
    ${If} $0 != "${APP}"
        StrCpy $INSTDIR "$INSTDIR\${APP}"
    ${EndIf}
FunctionEnd

Section "Lanvoy"
    Call OwnFolder
    SetOutPath "$INSTDIR"
    ; The settings files are the user's: never shipped, so an upgrade leaves them as they are.
    File /r /x config.json /x edge.conf "${RUNTIME_DIR}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${MENU_DIR}"
    CreateShortcut "${MENU_DIR}\${APP}.lnk" "$INSTDIR\lanvoy.exe" "" "$INSTDIR\lanvoy.exe" 0
    CreateShortcut "${MENU_DIR}\卸载 ${APP}.lnk" "$INSTDIR\uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lanvoy.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; Invitation links (lanvoy:...) open the application with the link as its argument.
    WriteRegStr HKLM "Software\Classes\lanvoy" "" "URL:${APP} Protocol"
    WriteRegStr HKLM "Software\Classes\lanvoy" "URL Protocol" ""
    WriteRegStr HKLM "Software\Classes\lanvoy\DefaultIcon" "" "$INSTDIR\lanvoy.exe,0"
    WriteRegStr HKLM "Software\Classes\lanvoy\shell\open\command" "" '"$INSTDIR\lanvoy.exe" "%1"'
SectionEnd

Section "Uninstall"
    ; The application writes its start with Windows into the machine's Run key; a value under its
    ; name in the user's own key (set there by hand or another tool) would start a removed program.
    DeleteRegValue HKLM "${RUN_KEY}" "${APP}"
    DeleteRegValue HKCU "${RUN_KEY}" "${APP}"
    DeleteRegKey HKLM "Software\Classes\lanvoy"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "${MENU_DIR}\${APP}.lnk"
    Delete "${MENU_DIR}\卸载 ${APP}.lnk"
    RMDir "${MENU_DIR}"
    RMDir /r "$INSTDIR"
SectionEnd
