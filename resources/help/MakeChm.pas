{ Compiles an HTML Help project (.hhp) into a .chm with the Free Pascal CHM
  units, as chmcmd does, from a copy of those units in which the context map
  names each topic by its path inside the help file and the file carries no
  time of day (see PatchChmUnits.cmake). Prints warnings and errors only. }
program MakeChm;

{$mode objfpc}{$H+}

uses
  {$ifdef unix}cwstring,{$endif} Classes, SysUtils, chmfilewriter;

var
  Failed: Boolean = False;

procedure Report(Project: TChmProject; ErrorKind: TChmProjectErrorKind; Msg: String; DetailLevel: Integer);
begin
  if ErrorKind in [chmerror, chmwarning] then
  begin
    Writeln(StdErr, ChmErrorKindText[ErrorKind], ': ', Msg);
    if ErrorKind = chmerror then
      Failed := True;
  end;
end;

var
  Project: TChmProject;
  Output: TFileStream;
begin
  if ParamCount <> 1 then
  begin
    Writeln(StdErr, 'usage: makechm project.hhp');
    Halt(2);
  end;
  Project := TChmProject.Create;
  try
    Project.OnError := @Report;
    Project.LoadFromhhp(ParamStr(1), False);
    Output := TFileStream.Create(Project.OutputFileName, fmCreate);
    try
      Project.WriteChm(Output);
    finally
      Output.Free;
    end;
  finally
    Project.Free;
  end;
  if Failed then
    Halt(1);
end.
