# Sourced: links a CJK font behind the fonts Wine draws its menus, message
# boxes and dialogs with, so that the program's Chinese texts show as
# characters rather than empty boxes, and smooths glyphs. A Chinese Windows has such links of
# its own; a fresh Wine prefix has none. Needs WINEPREFIX; run once per
# prefix, after wineboot.

tk_wine_link_cjk_font() {
  local reg=$WINEPREFIX/tk-font-link.reg
  tk_write_cjk_font_reg "$reg"
  wine regedit /S "$reg" >/dev/null 2>&1
  rm -f "$reg"
}

# Writes the registry file of those links and settings to $1, for regedit.
tk_write_cjk_font_reg() {
  python3 - "$1" <<'PY'
import sys

# One string list per face: the linked font's file and face name.
link = "wqy-zenhei.ttc,WenQuanYi Zen Hei"
data = (link + "\0\0").encode("utf-16-le")
value = ",".join("%02x" % b for b in data)
faces = ("Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif", "Segoe UI", "Arial")
lines = ["Windows Registry Editor Version 5.00", "",
         r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]"]
lines += ['"%s"=hex(7):%s' % (face, value) for face in faces]
# Menus and message boxes in the CJK face itself: a linked face drawn in a
# line of the Latin one loses its top strokes.
import struct
def logfont(height):
    face = "WenQuanYi Zen Hei".encode("utf-16-le").ljust(64, b"\0")
    data = struct.pack("<5l8B", -height, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0) + face
    return ",".join("%02x" % b for b in data)
lines += ["", r"[HKEY_CURRENT_USER\Control Panel\Desktop\WindowMetrics]"]
lines += ['"%s"=hex:%s' % (name, logfont(12)) for name in ("MenuFont", "MessageFont", "StatusFont")]
# Smoothed glyphs: small Chinese characters drawn without it lose strokes.
lines += ["", r"[HKEY_CURRENT_USER\Control Panel\Desktop]", '"FontSmoothing"="2"',
          '"FontSmoothingType"=dword:00000002', '"FontSmoothingGamma"=dword:00000578',
          '"FontSmoothingOrientation"=dword:00000001']
with open(sys.argv[1], "w", encoding="utf-16", newline="\r\n") as f:
    f.write("\n".join(lines) + "\n")
PY
}
