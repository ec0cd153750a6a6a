// The pictures of Zendril's three icons. They are drawn in the SVG files of
// resources/icons/; the build puts each file's text here as it stands.
#include "catalogue_windows/resources/icons.h"

#include "catalogue_windows/resources/icon_drawings.inc"
