// The host viewer's file list as its writers put it, for the tests: the opening
// (the XML declaration and the document type, each line ending in CR LF) and a
// sample list.
#pragma once

namespace testkit {

inline constexpr char kFileListHead[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<!DOCTYPE filelist[\r\n"
    "<!ELEMENT filelist(guid,mypath,lang,color,regid,filename*)>\r\n"
    "<!ELEMENT guid (#PCDATA)>\r\n"
    "<!ATTLIST guid update (0|1|2|3) #IMPLIED>\r\n"
    "<!ELEMENT mypath (#PCDATA)>\r\n"
    "<!ELEMENT lang (#PCDATA)>\r\n"
    "<!ELEMENT color (#PCDATA)>\r\n"
    "<!ATTLIST color match (0|1|2|3|4) #REQUIRED>\r\n"
    "<!ATTLIST color engine CDATA #IMPLIED>\r\n"
    "<!ELEMENT regid (#PCDATA)>\r\n"
    "<!ELEMENT filename (#PCDATA)>\r\n"
    "<!ATTLIST filename hs CDATA #IMPLIED>\r\n"
    "<!ATTLIST filename vs CDATA #IMPLIED>\r\n"
    "<!ATTLIST filename w CDATA #IMPLIED>\r\n"
    "<!ATTLIST filename h CDATA #IMPLIED>\r\n"
    "<!ATTLIST filename rot (0|1|2|3) #IMPLIED>\r\n"
    "<!ATTLIST filename setup (0|1) #IMPLIED>\r\n"
    "<!ATTLIST filename current (0|1) #IMPLIED>\r\n"
    "<!ATTLIST filename m001 (0|1) #IMPLIED>\r\n"
    "<!ATTLIST filename m002 (0|1) #IMPLIED>\r\n"
    "<!ATTLIST filename m003 (0|1) #IMPLIED>\r\n"
    "]>\r\n";

// A host viewer's list after the head: every element, quoted and bare
// attributes, a path on the tag's own line, one after blank lines and an
// entry with no path.
inline constexpr char kSampleHostList[] =
    "<filelist>\r\n"
    "<guid update=\"2\">{0A1B}</guid>\r\n"
    "<mypath>C:\\Viewer\\PelloraViewer.exe</mypath>\r\n"
    "<lang>1041</lang>\r\n"
    "<color match=\"3\" engine=\"ICM\">sRGB</color>\r\n"
    "<regid>R-77</regid>\r\n"
    "<filename hs=\"10\" vs=\"20\" w=\"640\" h=\"480\" rot=\"1\" setup=\"0\" current=\"1\" m001=\"0\" m002=\"1\" m003=\"0\">\r\n"
    "C:\\DCIM\\100QV\\A0001.QVR\r\n"
    "</filename>\r\n"
    "<filename hs=5 rot=3 current=0 m003=1>\r\n"
    "C:\\DCIM\\100QV\\A0002.QVR\r\n"
    "</filename>\r\n"
    "<filename rot=\"2\">C:\\same\\line.QVR</filename>\r\n"
    "<filename>\r\n\r\n   C:\\DCIM\\100QV\\A0003.QVR\r\n"
    "</filename>\r\n"
    "<filename rot=\"1\">\r\n\r\n</filename>\r\n"
    "</filelist>\r\n";

}  // namespace testkit
