// Boost.URL built into this library: Debian ships its headers only.
#include <boost/url/src.hpp>
