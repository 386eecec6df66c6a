<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>VtdlDetailProgressWidget</name>
    <message>
        <location filename="../../../progress/VtdlDetailProgressWidget.cpp" line="+33"/>
        <source>Waiting ...</source>
        <translation>待機中 ...</translation>
    </message>
    <message>
        <location line="+88"/>
        <source> [Listing ...] </source>
        <translation> [一覧取得中 ...] </translation>
    </message>
</context>
<context>
    <name>VtdlDirectoryProgressDialog</name>
    <message>
        <location filename="../../../progress/VtdlDirectoryProgressDialog.cpp" line="+24"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Total</source>
        <translation>合計</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Source Directory:</source>
        <translation>転送元ディレクトリ:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Current file:</source>
        <translation>現在のファイル:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Number of bytes:</source>
        <translation>バイト数:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Number of files:</source>
        <translation>ファイル数:</translation>
    </message>
    <message>
        <location line="+56"/>
        <source>Detail of transfer on %1</source>
        <translation>%1 の転送の詳細</translation>
    </message>
    <message>
        <location line="+54"/>
        <source> [Counting total size ...]</source>
        <translation> [合計サイズを計算中 ...]</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 files</source>
        <translation>%1 ファイル</translation>
    </message>
    <message>
        <location line="+2"/>
        <source> [Listing files ...]</source>
        <translation> [ファイル一覧を取得中 ...]</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntry</name>
    <message>
        <location filename="../../../progress/VtdlDownloadEntry.cpp" line="+291"/>
        <location line="+5"/>
        <source>Completed</source>
        <translation>完了</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>In process ...</source>
        <translation>処理中 ...</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Waiting ...</source>
        <translation>待機中 ...</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntryModel</name>
    <message>
        <location filename="../../../progress/VtdlDownloadEntryModel.cpp" line="+96"/>
        <source> [Listing ...] </source>
        <translation> [一覧取得中 ...] </translation>
    </message>
    <message>
        <location line="+24"/>
        <source>File/Directory</source>
        <translation>ファイル/ディレクトリ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Progress</source>
        <translation>進捗</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>File in processing</source>
        <translation>処理中のファイル</translation>
    </message>
</context>
<context>
    <name>VtdlFileProgress</name>
    <message>
        <location filename="../../../progress/VtdlFileProgress.cpp" line="+88"/>
        <location line="+23"/>
        <source>Completed</source>
        <translation>完了</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Waiting ...</source>
        <translation>待機中 ...</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>In process ...</source>
        <translation>処理中 ...</translation>
    </message>
</context>
<context>
    <name>VtdlFileProgressModel</name>
    <message>
        <location filename="../../../progress/VtdlFileProgressModel.cpp" line="+88"/>
        <source>Progress</source>
        <translation>進捗</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Path</source>
        <translation>パス</translation>
    </message>
</context>
</TS>
