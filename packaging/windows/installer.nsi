; The Windows installer (makensis, from scripts/windows/build.sh):
;   makensis -DVERSION=1.65 -DAPPDIR=<program folder> -DOUTFILE=<setup.exe> -DICON=<logo.ico>
; Installs for the current user without administrator rights (into
; %LOCALAPPDATA%\Programs\NIVARO Downloader), with a Start-menu entry and an uninstaller.
; A 64-bit installer, like the programs it installs.
Target amd64-unicode
!include "MUI2.nsh"

Name "NIVARO Downloader"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\NIVARO Downloader"
InstallDirRegKey HKCU "Software\Velmora\NIVARO Downloader" "InstallDir"
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "NIVARO Downloader"
VIAddVersionKey /LANG=1033 "CompanyName" "Velmora"
VIAddVersionKey /LANG=1033 "FileDescription" "NIVARO Downloader setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\NIVARO Downloader"

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${APPDIR}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\NIVARO Downloader"
  CreateShortcut "$SMPROGRAMS\NIVARO Downloader\NIVARO Downloader.lnk" \
    "$INSTDIR\nivaro-downloader.exe" "" "$INSTDIR\nivaro-downloader.exe" 0
  CreateShortcut "$SMPROGRAMS\NIVARO Downloader\Uninstall NIVARO Downloader.lnk" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKCU "Software\Velmora\NIVARO Downloader" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "NIVARO Downloader"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Velmora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\nivaro-downloader.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there goes (the folder may have been chosen by hand); the saved
; downloads in %LOCALAPPDATA%\NIVARO Downloader are the user's data: they stay.
Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\nivaro-downloader.exe"
  Delete "$INSTDIR\nivaro-cli.exe"
  Delete "$INSTDIR\Qt6*.dll"
  Delete "$INSTDIR\libstdc++-6.dll"
  Delete "$INSTDIR\libgcc_s_seh-1.dll"
  Delete "$INSTDIR\libwinpthread-1.dll"
  Delete "$INSTDIR\COPYING.txt"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\share\nivaro"
  RMDir "$INSTDIR\share"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  RMDir /r "$SMPROGRAMS\NIVARO Downloader"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Velmora\NIVARO Downloader"
SectionEnd
