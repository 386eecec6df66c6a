<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>VtdlCloseOperation</name>
    <message>
        <location filename="../../../seqop/VtdlCloseOperation.cpp" line="20"/>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadOperation</name>
    <message>
        <location filename="../../../seqop/VtdlDownloadOperation.cpp" line="35"/>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtdlListOperation</name>
    <message>
        <location filename="../../../seqop/VtdlListOperation.cpp" line="47"/>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtdlModifySpeedLimitOpeartion</name>
    <message>
        <location filename="../../../seqop/VtdlModifySpeedLimitOpeartion.cpp" line="24"/>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
    <message>
        <location filename="../../../seqop/VtdlModifySpeedLimitOpeartion.h" line="33"/>
        <source>Change Speed Limit</source>
        <translation>速度制限の変更</translation>
    </message>
</context>
<context>
    <name>VtdlOpenOperation</name>
    <message>
        <location filename="../../../seqop/VtdlOpenOperation.cpp" line="41"/>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
</TS>
