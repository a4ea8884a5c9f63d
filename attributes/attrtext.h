#pragma once
// The text form of attribute values (docs/attributes.md).
//
// Composites: each component followed by one blank. Scan points: the point, the unpacked
// normal and the four colour-group bytes, each item followed by one blank, one more blank
// between the groups. Vectors: "{", one blank and the element's text per element, then
// " } "; text elements in double quotes with control characters, quotes and backslashes
// escaped. Matrices: the 16 components joined by ", ".
//
// Reading skips white space before each component (and one ',' before a number, which lets
// a matrix text read back). A vector skips white space, takes one character as its opening
// brace and ends at "}", at the end of the text, or at the first element that cannot be
// read whole; that element is not appended. A component that cannot be read keeps its
// value.
#include <set>
#include <vector>

#include "platform/export.h"
#include "yvbase/string.h"
#include "yvvaluetypes.h"

namespace YV_1_1 {

UZ_API String& operator<<(String& text, const SVec2d<unsigned short>& v);
UZ_API String& operator<<(String& text, const SVec2d<int>& v);
UZ_API String& operator<<(String& text, const SVec2d<float>& v);
UZ_API String& operator<<(String& text, const SVec2d<double>& v);
UZ_API String& operator<<(String& text, const SVec3d<unsigned short>& v);
UZ_API String& operator<<(String& text, const Vec3d<float>& v);
UZ_API String& operator<<(String& text, const Vec3d<double>& v);
UZ_API String& operator<<(String& text, const Vec4d<float>& v);
UZ_API String& operator<<(String& text, const Vec4d<double>& v);
UZ_API String& operator<<(String& text, const ScanPtColor<Vec3d<float>>& v);
UZ_API String& operator<<(String& text, const std::vector<signed char>& v);
UZ_API String& operator<<(String& text, const std::vector<unsigned char>& v);
UZ_API String& operator<<(String& text, const std::vector<short>& v);
UZ_API String& operator<<(String& text, const std::vector<unsigned short>& v);
UZ_API String& operator<<(String& text, const std::vector<int>& v);
UZ_API String& operator<<(String& text, const std::vector<unsigned int>& v);
UZ_API String& operator<<(String& text, const std::vector<double>& v);
UZ_API String& operator<<(String& text, const std::vector<long long>& v);
UZ_API String& operator<<(String& text, const std::vector<unsigned long long>& v);
UZ_API String& operator<<(String& text, const std::vector<SVec2d<unsigned short>>& v);
UZ_API String& operator<<(String& text, const std::vector<SVec2d<int>>& v);
UZ_API String& operator<<(String& text, const std::vector<SVec2d<float>>& v);
UZ_API String& operator<<(String& text, const std::vector<SVec2d<double>>& v);
UZ_API String& operator<<(String& text, const std::vector<ScanPtColor<Vec3d<float>>>& v);
UZ_API String& operator<<(String& text, const std::vector<Vec3d<float>>& v);
UZ_API String& operator<<(String& text, const std::vector<Vec3d<double>>& v);
UZ_API String& operator<<(String& text, const std::vector<Vec4d<double>>& v);

UZ_API String& operator>>(String& text, SVec2d<unsigned short>& v);
UZ_API String& operator>>(String& text, SVec2d<int>& v);
UZ_API String& operator>>(String& text, SVec2d<float>& v);
UZ_API String& operator>>(String& text, SVec2d<double>& v);
UZ_API String& operator>>(String& text, SVec3d<unsigned short>& v);
UZ_API String& operator>>(String& text, Vec3d<float>& v);
UZ_API String& operator>>(String& text, Vec3d<double>& v);
UZ_API String& operator>>(String& text, Vec4d<float>& v);
UZ_API String& operator>>(String& text, Vec4d<double>& v);
UZ_API String& operator>>(String& text, ScanPtColor<Vec3d<float>>& v);
UZ_API String& operator>>(String& text, std::vector<signed char>& v);
UZ_API String& operator>>(String& text, std::vector<unsigned char>& v);
UZ_API String& operator>>(String& text, std::vector<short>& v);
UZ_API String& operator>>(String& text, std::vector<unsigned short>& v);
UZ_API String& operator>>(String& text, std::vector<int>& v);
UZ_API String& operator>>(String& text, std::vector<unsigned int>& v);
UZ_API String& operator>>(String& text, std::vector<double>& v);
UZ_API String& operator>>(String& text, std::vector<long long>& v);
UZ_API String& operator>>(String& text, std::vector<unsigned long long>& v);
UZ_API String& operator>>(String& text, std::vector<SVec2d<unsigned short>>& v);
UZ_API String& operator>>(String& text, std::vector<SVec2d<int>>& v);
UZ_API String& operator>>(String& text, std::vector<SVec2d<float>>& v);
UZ_API String& operator>>(String& text, std::vector<SVec2d<double>>& v);
UZ_API String& operator>>(String& text, std::vector<ScanPtColor<Vec3d<float>>>& v);
UZ_API String& operator>>(String& text, std::vector<Vec3d<float>>& v);
UZ_API String& operator>>(String& text, std::vector<Vec3d<double>>& v);
UZ_API String& operator>>(String& text, std::vector<Vec4d<double>>& v);
UZ_API String& operator>>(String& text, std::vector<String>& v);
UZ_API String& operator>>(String& text, std::set<String>& v);

}  // namespace YV_1_1

namespace uZv7m5p1i3199t0::attrtext {

// The forms that have no free operator: matrices, and the writing of text vectors and sets.
UZ_API void appendMatrix(String& text, const Mat4d<float>& m);
UZ_API void appendMatrix(String& text, const Mat4d<double>& m);
UZ_API void readMatrix(String& text, Mat4d<float>& m);
UZ_API void readMatrix(String& text, Mat4d<double>& m);
UZ_API void appendTexts(String& text, const std::vector<String>& v);
UZ_API void appendTexts(String& text, const std::set<String>& v);

}  // namespace uZv7m5p1i3199t0::attrtext
