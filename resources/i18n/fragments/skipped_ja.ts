<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>VtdlFileProgressModel</name>
    <message>
        <source>Skipped: the file exists in the folder.</source>
        <translation>スキップしました：ファイルはフォルダー内に既に存在します。</translation>
    </message>
</context>
</TS>
