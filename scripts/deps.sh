# Installs the Debian packages the build and the tests need, when missing.
VEXLOR_PACKAGES="build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev
libgl-dev libcurl4-openssl-dev libgtest-dev googletest libbenchmark-dev
python3 python3-aiosmtpd python3-pyftpdlib fonts-dejavu-core xdg-utils"

vexlor_install_missing() {
    local missing=()
    local p
    for p in $VEXLOR_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        export DEBIAN_FRONTEND=noninteractive
        $sudo apt-get -o DPkg::Lock::Timeout=300 update -qq
        $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
    fi
}
