; The installer of Lumerith for Windows (`make windows-installer`): a per-user
; install without administrator rights into %LOCALAPPDATA%\Programs\Lumerith,
; a Start menu entry with the icon, Japanese texts, and an uninstaller
; registered under the current user. The user's data (config.json, the
; history, the print log in %APPDATA%\Corvanta\FileSearchTool, the text cache
; in %LOCALAPPDATA%\Lumerith) is never touched, neither here nor by the
; uninstaller.
;
; makensis -INPUTCHARSET UTF8 -DVERSION=x.y.z -DSTAGE=<staged folder> -DOUTFILE=<setup.exe> lumerith.nsi
; A 64-bit installer for a 64-bit program (Unicode: the Japanese texts and names).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define PRODUCT "Lumerith"
!define DISPLAY_NAME "Lumerith（ルメリス検索）"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumerith"

Name "${DISPLAY_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Lumerith"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!include "MUI2.nsh"
!define MUI_ICON "${STAGE}\search_text_icon.ico"
!define MUI_UNICON "${STAGE}\search_text_icon.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\lumerith.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductName" "${DISPLAY_NAME}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileDescription" "${DISPLAY_NAME} セットアップ"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "LegalCopyright" "Lumerith の開発者"

Section "${DISPLAY_NAME}"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${DISPLAY_NAME}.lnk" "$INSTDIR\lumerith.exe" "" "$INSTDIR\search_text_icon.ico" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\search_text_icon.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there goes: a folder chosen by the user may hold
; other files, which stay.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${DISPLAY_NAME}.lnk"
  Delete "$INSTDIR\lumerith.exe"
  Delete "$INSTDIR\lumerith-search.exe"
  Delete "$INSTDIR\lumerith-stamp.exe"
  ; The DLLs of the staged folder (cmake/WindowsCross.cmake); one left out
  ; keeps the folder, which installer_test.sh notices.
  Delete "$INSTDIR\Qt6Core.dll"
  Delete "$INSTDIR\Qt6Gui.dll"
  Delete "$INSTDIR\Qt6Widgets.dll"
  Delete "$INSTDIR\icuuc72.dll"
  Delete "$INSTDIR\icuin72.dll"
  Delete "$INSTDIR\icudt72.dll"
  Delete "$INSTDIR\libpq.dll"
  Delete "$INSTDIR\libwinpthread-1.dll"
  Delete "$INSTDIR\libstdc++-6.dll"
  Delete "$INSTDIR\libgcc_s_seh-1.dll"
  Delete "$INSTDIR\search_text_icon.ico"
  Delete "$INSTDIR\README.txt"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\translations"
  ; Only the language data installed here: data the user added stays, and
  ; keeps the folder.
  Delete "$INSTDIR\tessdata\jpn.traineddata"
  Delete "$INSTDIR\tessdata\jpn_vert.traineddata"
  Delete "$INSTDIR\tessdata\eng.traineddata"
  RMDir "$INSTDIR\tessdata"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
