; The Windows installer (makensis, from scripts/windows/build.sh):
;   makensis -DVERSION=1.65 -DAPPDIR=<program folder> -DOUTFILE=<setup.exe> -DICON=<logo.ico>
;     [-DSIGN=scripts/windows/sign.sh]  sign the installer and its uninstaller (the certificate
;                                       from the environment, see sign.sh)
;     [-DNO_COMPRESSION]                a quick build, for tests
; Installs for the current user without administrator rights (into
; %LOCALAPPDATA%\Programs\NIVARO Downloader), with a Start-menu entry and an uninstaller.
; A 64-bit installer, like the programs it installs.
Target amd64-unicode
!include "MUI2.nsh"

Name "NIVARO Downloader"
OutFile "${OUTFILE}"
RequestExecutionLevel user
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\NIVARO Downloader"
; The programs' own settings (QSettings): the user's, never touched by the installer.
!define SETTINGS_KEY "Software\Velmora\NIVARO Downloader"
InstallDir "$LOCALAPPDATA\Programs\NIVARO Downloader"
; Installing over an earlier version goes into the folder it was installed into.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
!ifdef NO_COMPRESSION
  SetCompress off
!else
  SetCompressor /SOLID lzma
!endif
!ifdef SIGN
  !finalize 'bash "${SIGN}" "%1"' = 0
  !uninstfinalize 'bash "${SIGN}" "%1"' = 0
!endif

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

; Earlier installers kept the folder as "InstallDir" among the programs' settings.
Function .onInit
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $0 "" 0 done
  ReadRegStr $0 HKCU "${SETTINGS_KEY}" "InstallDir"
  StrCmp $0 "" done
  StrCpy $INSTDIR $0
  done:
FunctionEnd

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${APPDIR}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\NIVARO Downloader"
  CreateShortcut "$SMPROGRAMS\NIVARO Downloader\NIVARO Downloader.lnk" \
    "$INSTDIR\nivaro-downloader.exe" "" "$INSTDIR\nivaro-downloader.exe" 0
  CreateShortcut "$SMPROGRAMS\NIVARO Downloader\Uninstall NIVARO Downloader.lnk" "$INSTDIR\Uninstall.exe"
  DeleteRegValue HKCU "${SETTINGS_KEY}" "InstallDir"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "NIVARO Downloader"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Velmora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\nivaro-downloader.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there goes (the folder may have been chosen by hand); the library
; and saved downloads in %LOCALAPPDATA%\NIVARO Downloader and the settings under
; HKCU\${SETTINGS_KEY} are the user's data: they stay, for the next install.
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
  DeleteRegValue HKCU "${SETTINGS_KEY}" "InstallDir"
SectionEnd
