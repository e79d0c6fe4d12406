// The client of tabulon.vbs in JScript, run by cscript:
//   cscript //nologo tabulon.js <source file> <destination file>
var args = WScript.Arguments;
var tabulon = new ActiveXObject("Tabulon.TabulonX");
WScript.Echo("Formats: " + tabulon.GetFormats());
WScript.Echo("Installed: " + tabulon.IsConverterInstalled());
WScript.Echo("Text: " + tabulon.QueryText());
var previous = tabulon.SetNumber(777);
WScript.Echo("Number: " + previous + " then " + tabulon.GetNumber);
tabulon.SetTimeout = 30;
WScript.Echo("Timeout: " + tabulon.GetTimeout());
tabulon.Convert(args(0), args(1), "-cpdf");
WScript.Echo("Converted, error text: '" + tabulon.GetErrorText() + "'");
try {
  tabulon.Convert(args(0), args(1), "-x");
} catch (e) {
  // The failure code unsigned, as VBScript's Hex shows it.
  var code = (e.number < 0 ? e.number + 4294967296 : e.number).toString(16).toUpperCase();
  WScript.Echo("Failed: " + code + " Tabulon.TabulonX: " + e.description);
}
WScript.Echo("Error text: " + tabulon.GetErrorText());
