// The namespace URIs written into (and expected in) CSML documents.
#pragma once

// The CSML 3.0 document vocabulary (prefix csml).
inline constexpr const char *CSML_NS = "http://www.csml.org/csml/version3";
// XLink (prefix xlink).
inline constexpr const char *CSML_XLINK_NS = "http://www.w3.org/1999/xlink";
// The graphics elements (prefix fig, or the default namespace of a figure).
inline constexpr const char *CSML_GRAPHICS_NS = "http://www.csml.org/csml/version3/graphics";
