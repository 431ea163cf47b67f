// The opening of the host viewer's file list as its writers put it: the XML
// declaration and the document type, each line ending in CR LF.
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

}  // namespace testkit
