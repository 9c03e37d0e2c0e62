; The Windows setup program: installs TavemoKelvarn for the current user,
; without administrator rights (the program runs asInvoker), into the
; user's own programs folder, with a Start menu link and an entry in the
; user's list of installed programs.
;
; scripts/dist.sh makes it:
;   makensis -DVERSION=1.2.3 -DPUBLISHER=... -DEXE=path -DENGINE=path
;            -DICON=path.ico -DOUTFILE=path setup.nsi
; through packaging/windows/make-setup.sh.
;
; Command line: /S runs silently; /CLOSE closes a running launcher instead
; of refusing. Under Wine the uninstaller keeps the player's profile unless
; the player ticks removing it (or /REMOVEPROFILE is given).

; A 64-bit program: its setup program is one as well.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

!define NAME "TavemoKelvarn"
!define EXE_NAME "TavemoKelvarn.exe"
!define ENGINE_NAME "webkit-host"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
; What the program leaves in the user's registry: the browser control's
; document mode, a value named after its executable.
!define DOCUMENT_MODE_KEY "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"
; The access a running program's named event is opened with.
!define SYNCHRONIZE 0x00100000
!define WM_SYSCOMMAND_ 0x0112
!define SC_CLOSE 0xF060
; How long a launcher told to close is given to end, in tenths of a second.
!define CLOSE_WAIT_STEPS 100

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
BrandingText "${NAME} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"

!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The first is the language of every system whose language is not here.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString Running ${LANG_ENGLISH} "${NAME} is running. Close it, then choose Retry.$\r$\n$\r$\n(Setup can close it itself when started with /CLOSE.)"
LangString Running ${LANG_SIMPCHINESE} "${NAME} 正在运行。请先关闭它，然后点击“重试”。$\r$\n$\r$\n（以 /CLOSE 启动安装程序可由其自动关闭。）"
LangString StillRunning ${LANG_ENGLISH} "${NAME} did not close."
LangString StillRunning ${LANG_SIMPCHINESE} "${NAME} 未能关闭。"
LangString ProgramSection ${LANG_ENGLISH} "${NAME}"
LangString ProgramSection ${LANG_SIMPCHINESE} "${NAME}"
LangString ProfileSection ${LANG_ENGLISH} "Also remove my profile (logins, stored game data)"
LangString ProfileSection ${LANG_SIMPCHINESE} "同时删除我的资料（登录信息、游戏存储数据）"

Var CloseWhenRunning

; Sets $0 to 1 while a launcher of this user's session runs: the program
; holds its named event from its start to its end.
!macro IsRunning
  System::Call 'kernel32::OpenEventW(i ${SYNCHRONIZE}, i 0, w "${NAME}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
!macroend

; Asks each running launcher window (the one of that title without an
; owner: a game window is owned by its launcher) to close, as its system
; menu's close does, and waits for the program to end.
!macro CloseRunning
  StrCpy $1 0
  ${Do}
    FindWindow $1 "" "${NAME}" 0 $1
    ${If} $1 == 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindow(p r1, i 4) p .r2'
    ${If} $2 P= 0
      System::Call 'user32::PostMessageW(p r1, i ${WM_SYSCOMMAND_}, p ${SC_CLOSE}, p 0)'
    ${EndIf}
  ${Loop}
  StrCpy $3 0
  ${Do}
    !insertmacro IsRunning
    ${If} $0 == 0
    ${OrIf} $3 >= ${CLOSE_WAIT_STEPS}
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $3 $3 + 1
  ${Loop}
!macroend

; Ends the setup (or uninstaller) with status 2 unless no launcher runs,
; once the player was asked to close it, or it was closed when told.
!macro RefuseWhileRunning
  ${Do}
    !insertmacro IsRunning
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    ${If} $CloseWhenRunning == 1
      !insertmacro CloseRunning
      ${If} $0 == 1
        MessageBox MB_OK|MB_ICONSTOP "$(StillRunning)" /SD IDOK
        SetErrorLevel 2
        Quit
      ${EndIf}
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
!macroend

!macro ReadCloseOption
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/CLOSE" $R1
  ${IfNot} ${Errors}
    StrCpy $CloseWhenRunning 1
  ${EndIf}
!macroend

; Sets $0 to 1 under Wine, which Windows never is.
!macro IsUnderWine
  StrCpy $0 0
  System::Call 'kernel32::GetModuleHandleW(w "ntdll.dll") p .r1'
  ${If} $1 P<> 0
    System::Call 'kernel32::GetProcAddress(p r1, m "wine_get_version") p .r2'
    ${If} $2 P<> 0
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
!macroend

; Under Wine, sets $R2 and $R3 to this system's names of the user's data
; and cache folders of the system Wine runs on ($XDG_DATA_HOME and
; $XDG_CACHE_HOME, or ~/.local/share and ~/.cache), or to "" off Wine.
!macro UnixUserFolders
  StrCpy $R2 ""
  StrCpy $R3 ""
  !insertmacro IsUnderWine
  ReadEnvStr $R1 "WINEHOMEDIR"
  StrCpy $R4 $R1 4
  ${If} $R4 == "\??\"
    StrCpy $R1 $R1 "" 4
  ${EndIf}
  ${If} $0 == 1
  ${AndIf} $R1 != ""
    ReadEnvStr $R2 "XDG_DATA_HOME"
    ${If} $R2 == ""
      StrCpy $R2 "$R1\.local\share"
    ${Else}
      StrCpy $R2 "Z:$R2"
    ${EndIf}
    ReadEnvStr $R3 "XDG_CACHE_HOME"
    ${If} $R3 == ""
      StrCpy $R3 "$R1\.cache"
    ${Else}
      StrCpy $R3 "Z:$R3"
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  !insertmacro ReadCloseOption
  !insertmacro RefuseWhileRunning
FunctionEnd

Section "$(ProgramSection)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=${EXE_NAME}" "${EXE}"
  ; Under Wine, where the platform's browser control draws no page, the
  ; program has its pages drawn by the native page engine beside it. The
  ; system's files get no mode bits from Wine but by their name, so the
  ; engine is made executable here.
  !insertmacro IsUnderWine
  ${If} $0 == 1
    File "/oname=${ENGINE_NAME}" "${ENGINE}"
    System::Call 'kernel32::wine_get_unix_file_name(w "$INSTDIR\${ENGINE_NAME}") p .r1'
    ${If} $1 P<> 0
      System::Call '*$1(&m4096 .r2)'
      System::Call 'kernel32::GetProcessHeap() p .r3'
      System::Call 'kernel32::HeapFree(p r3, i 0, p r1)'
      nsExec::Exec '"Z:\bin\chmod" 755 "$2"'
      Pop $0
    ${EndIf}
  ${EndIf}
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "un.$(ProgramSection)" SecUnProgram
  SectionIn RO
  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\${ENGINE_NAME}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  ; The program writes its desktop shortcut on every start.
  Delete "$DESKTOP\${NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${DOCUMENT_MODE_KEY}" "${EXE_NAME}"
  ; Under Wine, the desktop's own entries that Wine made of both links.
  !insertmacro UnixUserFolders
  ${If} $R2 != ""
    Delete "$R2\applications\wine\Programs\${NAME}.desktop"
    Delete "$DESKTOP\${NAME}.desktop"
  ${EndIf}
SectionEnd

; The profile: under Wine, the page engine's cookies, stored data and
; cache, in the user's own data and cache folders of the system Wine runs
; on ($XDG_DATA_HOME and $XDG_CACHE_HOME, or ~/.local/share and ~/.cache).
; The Wine prefix that the Linux start script keeps in the data folder is
; not the profile and stays. On Windows the platform's browser control
; keeps the program's cookies in the user's own store, which other
; programs share: nothing of it is removed.
Section /o "un.$(ProfileSection)" SecUnProfile
  !insertmacro UnixUserFolders
  ${If} $R2 != ""
    RMDir /r "$R3\${NAME}"
    FindFirst $4 $5 "$R2\${NAME}\*"
    ${DoWhile} $5 != ""
      ${If} $5 != "."
      ${AndIf} $5 != ".."
      ${AndIf} $5 != "wine"
        RMDir /r "$R2\${NAME}\$5"
        Delete "$R2\${NAME}\$5"
      ${EndIf}
      FindNext $4 $5
    ${Loop}
    FindClose $4
    RMDir "$R2\${NAME}"
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro ReadCloseOption
  !insertmacro RefuseWhileRunning
  ; Off Wine there is no profile of the program's own to offer.
  !insertmacro IsUnderWine
  ${If} $0 == 0
    SectionSetText ${SecUnProfile} ""
    Return
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEPROFILE" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecUnProfile}
  ${EndIf}
FunctionEnd
