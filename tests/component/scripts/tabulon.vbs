' A late-bound client of the converter as script authors write one, run by cscript:
'   cscript //nologo tabulon.vbs <source file> <destination file>
' It reads and writes the members, converts the source into the destination through the office, and
' then tries a conversion that fails and shows the converter's error text.
Option Explicit
Dim tabulon, previous
Set tabulon = CreateObject("Tabulon.TabulonX")
WScript.Echo "Formats: " & tabulon.GetFormats
WScript.Echo "Installed: " & tabulon.IsConverterInstalled
WScript.Echo "Text: " & tabulon.QueryText
previous = tabulon.SetNumber(777)
WScript.Echo "Number: " & previous & " then " & tabulon.GetNumber
tabulon.SetTimeout = 30
WScript.Echo "Timeout: " & tabulon.GetTimeout()
tabulon.Convert WScript.Arguments(0), WScript.Arguments(1), "-cpdf"
WScript.Echo "Converted, error text: '" & tabulon.GetErrorText & "'"
On Error Resume Next
tabulon.Convert WScript.Arguments(0), WScript.Arguments(1), "-x"
WScript.Echo "Failed: " & Hex(Err.Number) & " " & Err.Source & ": " & Err.Description
On Error GoTo 0
WScript.Echo "Error text: " & tabulon.GetErrorText
