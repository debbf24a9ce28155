# Windows: the programs are bundled by scripts/windows/build.sh (Qt DLLs, plugins, runtime).
