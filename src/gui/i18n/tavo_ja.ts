<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="ja_JP">
<context>
    <name>Form1</name>
    <message>
        <extracomment>Form1</extracomment>
        <source>FFT法による2倍アップサンプリング　試作品</source>
        <translation>FFT法による2倍アップサンプリング　試作品</translation>
    </message>
    <message>
        <extracomment>OpenDialog1</extracomment>
        <source>WAVファイルの選択</source>
        <translation>WAVファイルの選択</translation>
    </message>
    <message>
        <extracomment>SaveDialog1</extracomment>
        <source>保存するファイル名を設定</source>
        <translation>保存するファイル名を設定</translation>
    </message>
    <message>
        <extracomment>Button1</extracomment>
        <source>(1)WAVファイルの読み込み</source>
        <translation>(1)WAVファイルの読み込み</translation>
    </message>
    <message>
        <extracomment>Label6</extracomment>
        <source>追加する語尾</source>
        <translation>追加する語尾</translation>
    </message>
    <message>
        <extracomment>Label1</extracomment>
        <source>サンプリング周波数 %1 Hz</source>
        <translation>サンプリング周波数 %1 Hz</translation>
    </message>
    <message>
        <extracomment>Label2</extracomment>
        <source>モノ</source>
        <translation>モノ</translation>
    </message>
    <message>
        <extracomment>Label2</extracomment>
        <source>ステレオ</source>
        <translation>ステレオ</translation>
    </message>
    <message>
        <extracomment>Label2</extracomment>
        <source>不明</source>
        <translation>不明</translation>
    </message>
    <message>
        <extracomment>Button3</extracomment>
        <source>(2)保存ファイルの設定</source>
        <translation>(2)保存ファイルの設定</translation>
    </message>
    <message>
        <extracomment>Button4</extracomment>
        <source>(3)変換</source>
        <translation>(3)変換</translation>
    </message>
    <message>
        <extracomment>Button2</extracomment>
        <source>(4)終わり</source>
        <translation>(4)終わり</translation>
    </message>
    <message>
        <extracomment>Button5</extracomment>
        <source>Log表示</source>
        <translation>Log表示</translation>
    </message>
    <message>
        <extracomment>Label3</extracomment>
        <source>サンプリング周波数fs</source>
        <translation>サンプリング周波数fs</translation>
    </message>
    <message>
        <extracomment>Label5</extracomment>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <extracomment>ComboBox1</extracomment>
        <source>直接入力</source>
        <translation>直接入力</translation>
    </message>
    <message>
        <extracomment>Label4</extracomment>
        <source>選択</source>
        <translation>選択</translation>
    </message>
    <message>
        <extracomment>CheckBox1</extracomment>
        <source>モノ信号に変換する</source>
        <translation>モノ信号に変換する</translation>
    </message>
    <message>
        <extracomment>CheckBox2</extracomment>
        <source>低域通過フィルターをオフにする</source>
        <translation>低域通過フィルターをオフにする</translation>
    </message>
    <message>
        <extracomment>Label9</extracomment>
        <source>変換前にかける低域通過フィルターの設定</source>
        <translation>変換前にかける低域通過フィルターの設定</translation>
    </message>
    <message>
        <extracomment>CheckBox3</extracomment>
        <source>周波数が同じときSINC計算を省略する</source>
        <translation>周波数が同じときSINC計算を省略する</translation>
    </message>
    <message>
        <extracomment>Label7</extracomment>
        <source>減衰量（50以上）</source>
        <translation>減衰量（50以上）</translation>
    </message>
    <message>
        <extracomment>Label11</extracomment>
        <source>dB</source>
        <translation>dB</translation>
    </message>
    <message>
        <extracomment>Label8</extracomment>
        <source>通過域（fs/2 に対する比率）</source>
        <translation>通過域（fs/2 に対する比率）</translation>
    </message>
    <message>
        <extracomment>Label20</extracomment>
        <source>DOWN時は変換先のｆｓが基準</source>
        <translation>DOWN時は変換先のｆｓが基準</translation>
    </message>
    <message>
        <extracomment>Label12</extracomment>
        <source>積和計算する指数の範囲</source>
        <translation>積和計算する指数の範囲</translation>
    </message>
    <message>
        <extracomment>Label10</extracomment>
        <source>SINCの計算の方法</source>
        <translation>SINCの計算の方法</translation>
    </message>
    <message>
        <extracomment>CheckBox5</extracomment>
        <source>sinテーブルを使う</source>
        <translation>sinテーブルを使う</translation>
    </message>
    <message>
        <extracomment>Label13</extracomment>
        <source>sin table の方が遅い</source>
        <translation>sin table の方が遅い</translation>
    </message>
    <message>
        <extracomment>CheckBox6</extracomment>
        <source>既にファイルがあるときは実行しない</source>
        <translation>既にファイルがあるときは実行しない</translation>
    </message>
    <message>
        <extracomment>CheckBox8</extracomment>
        <source>FFT overlap add法  4倍のfsのとき有効</source>
        <translation>FFT overlap add法  4倍のfsのとき有効</translation>
    </message>
    <message>
        <extracomment>CheckBox9</extracomment>
        <source>零挿入　直線位相FIR　4倍</source>
        <translation>零挿入　直線位相FIR　4倍</translation>
    </message>
    <message>
        <extracomment>CheckBox10</extracomment>
        <source>零挿入　直線位相 fc1/8固定　4倍</source>
        <translation>零挿入　直線位相 fc1/8固定　4倍</translation>
    </message>
    <message>
        <extracomment>Label17</extracomment>
        <source>cut off vs fs</source>
        <translation>cut off vs fs</translation>
    </message>
    <message>
        <extracomment>Label18</extracomment>
        <source>減衰量</source>
        <translation>減衰量</translation>
    </message>
    <message>
        <extracomment>Label14</extracomment>
        <source>減衰幅 vs fs</source>
        <translation>減衰幅 vs fs</translation>
    </message>
    <message>
        <extracomment>CheckBox11</extracomment>
        <source>24bit 出力</source>
        <translation>24bit 出力</translation>
    </message>
    <message>
        <extracomment>CheckBox15</extracomment>
        <source>32bit 出力</source>
        <translation>32bit 出力</translation>
    </message>
    <message>
        <extracomment>CheckBox12</extracomment>
        <source>FFT overlap add法の低域フィルタ　等倍のｆｓのとき有効</source>
        <translation>FFT overlap add法の低域フィルタ　等倍のｆｓのとき有効</translation>
    </message>
    <message>
        <extracomment>CheckBox13</extracomment>
        <source>擬似的な最小位相フィルタを使用</source>
        <translation>擬似的な最小位相フィルタを使用</translation>
    </message>
    <message>
        <extracomment>CheckBox14</extracomment>
        <source>テーブル</source>
        <translation>テーブル</translation>
    </message>
    <message>
        <extracomment>CheckBox16</extracomment>
        <source>FFTによる2倍アップサンプル2倍専用</source>
        <translation>FFTによる2倍アップサンプル2倍専用</translation>
    </message>
    <message>
        <extracomment>CheckBox17</extracomment>
        <source>出力サンプリング周波数を守る</source>
        <translation>出力サンプリング周波数を守る</translation>
    </message>
    <message>
        <extracomment>CheckBox18</extracomment>
        <source>入力と同じビット数で出力</source>
        <translation>入力と同じビット数で出力</translation>
    </message>
    <message>
        <extracomment>CheckBox19</extracomment>
        <source>EXTENSIBLE・32bit・浮動小数点の入力も読む</source>
        <translation>EXTENSIBLE・32bit・浮動小数点の入力も読む</translation>
    </message>
    <message>
        <extracomment>CheckBox20</extracomment>
        <source>32bit float 出力</source>
        <translation>32bit float 出力</translation>
    </message>
    <message>
        <extracomment>CheckBox21</extracomment>
        <source>4GBを超える出力はRF64で保存</source>
        <translation>4GBを超える出力はRF64で保存</translation>
    </message>
    <message>
        <extracomment>CheckBox22</extracomment>
        <source>ディザ（TPDF）を加える</source>
        <translation>ディザ（TPDF）を加える</translation>
    </message>
    <message>
        <extracomment>CheckBox23</extracomment>
        <source>その他のチャンク（LIST・bext・cueなど）を保存ファイルに写す</source>
        <translation>その他のチャンク（LIST・bext・cueなど）を保存ファイルに写す</translation>
    </message>
    <message>
        <extracomment>CheckBox24</extracomment>
        <source>精度優先モード</source>
        <translation>精度優先モード</translation>
    </message>
    <message>
        <extracomment>CheckBox25</extracomment>
        <source>入力と同じチャンネル数で出力</source>
        <translation>入力と同じチャンネル数で出力</translation>
    </message>
    <message>
        <extracomment>CheckBox26</extracomment>
        <source>64bit float 出力</source>
        <translation>64bit float 出力</translation>
    </message>
    <message>
        <extracomment>Label21</extracomment>
        <source>スレッド数（0は自動）</source>
        <translation>スレッド数（0は自動）</translation>
    </message>
    <message>
        <extracomment>Label19</extracomment>
        <source>Volume [dB]</source>
        <translation>Volume [dB]</translation>
    </message>
    <message>
        <extracomment>Button10</extracomment>
        <source>低域通過フィルタ 長さ短くしてプリエコ効果を抑える</source>
        <translation>低域通過フィルタ 長さ短くしてプリエコ効果を抑える</translation>
    </message>
    <message>
        <extracomment>CheckBox4</extracomment>
        <source>ディレクトリの一括変換</source>
        <translation>ディレクトリの一括変換</translation>
    </message>
    <message>
        <extracomment>CheckBox7</extracomment>
        <source>DUAL CORE用２スレッド動作</source>
        <translation>DUAL CORE用２スレッド動作</translation>
    </message>
    <message>
        <extracomment>Button6</extracomment>
        <source>b(1)WAVファイルの読み込み</source>
        <translation>b(1)WAVファイルの読み込み</translation>
    </message>
    <message>
        <extracomment>Button7</extracomment>
        <source>b(2)保存ファイルの設定</source>
        <translation>b(2)保存ファイルの設定</translation>
    </message>
    <message>
        <extracomment>Label16</extracomment>
        <source>thread 1</source>
        <translation>thread 1</translation>
    </message>
    <message>
        <extracomment>Label15</extracomment>
        <source>thread 2</source>
        <translation>thread 2</translation>
    </message>
    <message>
        <extracomment>Button8</extracomment>
        <source>test hibert</source>
        <translation>test hibert</translation>
    </message>
    <message>
        <extracomment>Button9</extracomment>
        <source>hibert dat read</source>
        <translation>hibert dat read</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <extracomment>caption</extracomment>
        <source>ご注意</source>
        <translation>ご注意</translation>
    </message>
    <message>
        <extracomment>caption</extracomment>
        <source>エラー</source>
        <translation>エラー</translation>
    </message>
    <message>
        <extracomment>caption</extracomment>
        <source>確認</source>
        <translation>確認</translation>
    </message>
    <message>
        <extracomment>caption</extracomment>
        <source>ErrorMessage</source>
        <translation>ErrorMessage</translation>
    </message>
    <message>
        <extracomment>the notice at the start</extracomment>
        <source>このプログラムはFFT法によってサンプリングレートを2倍に変換をする試作プログラムです。動作の保障はありません。</source>
        <translation>このプログラムはFFT法によってサンプリングレートを2倍に変換をする試作プログラムです。動作の保障はありません。</translation>
    </message>
    <message>
        <extracomment>(3): the output is the input</extracomment>
        <source>保存ファイルが入力ファイルと同じです。入力ファイルは変換できません。保存ファイルを変えてください。</source>
        <translation>保存ファイルが入力ファイルと同じです。入力ファイルは変換できません。保存ファイルを変えてください。</translation>
    </message>
    <message>
        <extracomment>(3) on a folder</extracomment>
        <source>複数の入力ファイルが同じ保存ファイルになります。一括変換を中止しました。</source>
        <translation>複数の入力ファイルが同じ保存ファイルになります。一括変換を中止しました。</translation>
    </message>
    <message>
        <extracomment>(3) on a folder</extracomment>
        <source>保存ファイルが入力ファイルを上書きします。一括変換を中止しました。追加する語尾か保存先のフォルダを変えてください。</source>
        <translation>保存ファイルが入力ファイルを上書きします。一括変換を中止しました。追加する語尾か保存先のフォルダを変えてください。</translation>
    </message>
    <message>
        <extracomment>closing during a conversion</extracomment>
        <source>変換中です。変換を中止して終了しますか？</source>
        <translation>変換中です。変換を中止して終了しますか？</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>サンプリング周波数fsが整数ではありません。</source>
        <translation>サンプリング周波数fsが整数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>サンプリング周波数fsが正の整数ではありません。</source>
        <translation>サンプリング周波数fsが正の整数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>積和計算する指数の範囲が整数ではありません。</source>
        <translation>積和計算する指数の範囲が整数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>積和計算する指数の範囲が正の整数ではありません。</source>
        <translation>積和計算する指数の範囲が正の整数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>減衰量が整数ではありません。</source>
        <translation>減衰量が整数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>減推量が50以上の正の整数ではありません。</source>
        <translation>減推量が50以上の正の整数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>sin テーブルの大きさが整数ではありません。</source>
        <translation>sin テーブルの大きさが整数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>sin テーブルの大きさが正の整数ではありません。</source>
        <translation>sin テーブルの大きさが正の整数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>通過域が実数ではありません。</source>
        <translation>通過域が実数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>通過域が0～1内の範囲ではありません。</source>
        <translation>通過域が0～1内の範囲ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>積和計算する指数の範囲が32768以下の正の整数ではありません。</source>
        <translation>積和計算する指数の範囲が32768以下の正の整数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>減衰量が50～250内の範囲ではありません。</source>
        <translation>減衰量が50～250内の範囲ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>sin テーブルの大きさが1000000以下の正の整数ではありません。</source>
        <translation>sin テーブルの大きさが1000000以下の正の整数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRのcut offが実数ではありません。</source>
        <translation>零挿入FIRのcut offが実数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRのcut offが0～0.5内の範囲ではありません。</source>
        <translation>零挿入FIRのcut offが0～0.5内の範囲ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRの減衰量が実数ではありません。</source>
        <translation>零挿入FIRの減衰量が実数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRの減衰量が50～250内の範囲ではありません。</source>
        <translation>零挿入FIRの減衰量が50～250内の範囲ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRの減衰幅が実数ではありません。</source>
        <translation>零挿入FIRの減衰幅が実数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRの減衰幅が0～0.5内の範囲ではありません。</source>
        <translation>零挿入FIRの減衰幅が0～0.5内の範囲ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>Volume [dB]が実数ではありません。</source>
        <translation>Volume [dB]が実数ではありません。</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>スレッド数が0～64の整数ではありません。</source>
        <translation>スレッド数が0～64の整数ではありません。</translation>
    </message>
    <message>
        <extracomment>the header check</extracomment>
        <source>対応していません。</source>
        <translation>対応していません。</translation>
    </message>
    <message>
        <extracomment>the header check</extracomment>
        <source>WaveFormAtex is bad</source>
        <translation>WaveFormAtex is bad</translation>
    </message>
    <message>
        <extracomment>the header check</extracomment>
        <source>fmtチャンクの大きさが正しくありません。（16バイト未満）</source>
        <translation>fmtチャンクの大きさが正しくありません。（16バイト未満）</translation>
    </message>
    <message>
        <extracomment>the input</extracomment>
        <source>ファイルが開けません。</source>
        <translation>ファイルが開けません。</translation>
    </message>
    <message>
        <extracomment>the output check</extracomment>
        <source>保存ファイルが入力ファイルと同じです。変換しません。</source>
        <translation>保存ファイルが入力ファイルと同じです。変換しません。</translation>
    </message>
    <message>
        <extracomment>the output check</extracomment>
        <source>保存ファイルの名前が通常のファイル以外（フォルダやデバイスなど）を指しています。変換しません。</source>
        <translation>保存ファイルの名前が通常のファイル以外（フォルダやデバイスなど）を指しています。変換しません。</translation>
    </message>
    <message>
        <extracomment>the output check</extracomment>
        <source>既に保存ファイルが存在します。削除します。OKですか？</source>
        <translation>既に保存ファイルが存在します。削除します。OKですか？</translation>
    </message>
    <message>
        <extracomment>the output size</extracomment>
        <source>保存ファイルが4GBを超えるため変換できません。</source>
        <translation>保存ファイルが4GBを超えるため変換できません。</translation>
    </message>
    <message>
        <extracomment>caption</extracomment>
        <source>Tavoについて</source>
        <translation>Tavoについて</translation>
    </message>
    <message>
        <extracomment>the Help menu&apos;s About box</extracomment>
        <source>Tavo: WAVファイルのサンプリング周波数を変換します。(1)でファイルを開き（ウィンドウへのドロップでも開けます）、(3)で変換します。出力の周波数・精度・ビット数などは「設定」メニューで選べます。フォルダをドロップすると、そのフォルダの一括変換になります。コマンドラインでは tavo-convert --help。</source>
        <translation>Tavo: WAVファイルのサンプリング周波数を変換します。(1)でファイルを開き（ウィンドウへのドロップでも開けます）、(3)で変換します。出力の周波数・精度・ビット数などは「設定」メニューで選べます。フォルダをドロップすると、そのフォルダの一括変換になります。コマンドラインでは tavo-convert --help。</translation>
    </message>
    <message>
        <extracomment>files of several folders dropped</extracomment>
        <source>一括変換は一つのフォルダのファイルを変換します。一つのフォルダのファイルか、フォルダを一つドロップしてください。</source>
        <translation>一括変換は一つのフォルダのファイルを変換します。一つのフォルダのファイルか、フォルダを一つドロップしてください。</translation>
    </message>
    <message>
        <extracomment>a folder without WAV files dropped</extracomment>
        <source>フォルダにWAVファイルがありません。</source>
        <translation>フォルダにWAVファイルがありません。</translation>
    </message>
</context>
<context>
    <name>JobFeedback</name>
    <message>
        <extracomment>%1: the file, %2: why</extracomment>
        <source>WAVファイルとして読み込めません。
%1
%2</source>
        <translation>WAVファイルとして読み込めません。
%1
%2</translation>
    </message>
    <message>
        <source>詳しくはログ（Log表示）を見てください。</source>
        <translation>詳しくはログ（Log表示）を見てください。</translation>
    </message>
    <message>
        <extracomment>%1: the input, %2: why</extracomment>
        <source>変換しませんでした: %1 — %2</source>
        <translation>変換しませんでした: %1 — %2</translation>
    </message>
    <message>
        <extracomment>%1: the output, %2: its rate, %3: its frames, %4: seconds taken</extracomment>
        <source>変換完了: %1 %2 Hz %3 frames %4 s</source>
        <translation>変換完了: %1 %2 Hz %3 frames %4 s</translation>
    </message>
    <message>
        <extracomment>the same, %5: the samples clipped</extracomment>
        <source>変換完了: %1 %2 Hz %3 frames %4 s クリップ %5</source>
        <translation>変換完了: %1 %2 Hz %3 frames %4 s クリップ %5</translation>
    </message>
    <message>
        <extracomment>the status line for a refused file that the setting would read</extracomment>
        <source>このファイルは、設定の「EXTENSIBLE・32bit・浮動小数点の入力も読む」をオンにすると読めます。</source>
        <translation>このファイルは、設定の「EXTENSIBLE・32bit・浮動小数点の入力も読む」をオンにすると読めます。</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <extracomment>the menu of the two languages (日本語, English)</extracomment>
        <source>言語 (Language)</source>
        <translation>言語 (Language)</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>WAVファイルを開く...</source>
        <translation>WAVファイルを開く...</translation>
    </message>
    <message>
        <source>変換</source>
        <translation>変換</translation>
    </message>
    <message>
        <source>一括変換の一覧</source>
        <translation>一括変換の一覧</translation>
    </message>
    <message>
        <source>終わり</source>
        <translation>終わり</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>設定(&amp;S)</translation>
    </message>
    <message>
        <source>設定...</source>
        <translation>設定...</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>Tavoについて</source>
        <translation>Tavoについて</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <extracomment>the dialog&apos;s title</extracomment>
        <source>設定</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>出力のサンプリング周波数</source>
        <translation>出力のサンプリング周波数</translation>
    </message>
    <message>
        <source>入力の2倍（設計どおり。11025 Hzは4倍の44100 Hz）</source>
        <translation>入力の2倍（設計どおり。11025 Hzは4倍の44100 Hz）</translation>
    </message>
    <message>
        <source>指定した周波数:</source>
        <translation>指定した周波数:</translation>
    </message>
    <message>
        <source>エンジンは比率で決まります: 2倍はFFT 2倍、4倍はFFT overlap add、その他はSINC。</source>
        <translation>エンジンは比率で決まります: 2倍はFFT 2倍、4倍はFFT overlap add、その他はSINC。</translation>
    </message>
    <message>
        <source>変換と出力</source>
        <translation>変換と出力</translation>
    </message>
    <message>
        <source>出力のビット数</source>
        <translation>出力のビット数</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <extracomment>sets every setting as the window was designed</extracomment>
        <source>設計どおりの設定</source>
        <translation>設計どおりの設定</translation>
    </message>
    <message>
        <extracomment>sets every setting as tavo-convert has it by default</extracomment>
        <source>コマンドラインの既定値</source>
        <translation>コマンドラインの既定値</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>16bit（設計どおり）</source>
        <translation>16bit（設計どおり）</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>入力と同じ（8bitは16bit）</source>
        <translation>入力と同じ（8bitは16bit）</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>24bit</source>
        <translation>24bit</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>32bit</source>
        <translation>32bit</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>32bit float</source>
        <translation>32bit float</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>64bit float</source>
        <translation>64bit float</translation>
    </message>
    <message>
        <extracomment>threads: 0</extracomment>
        <source>自動</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>あり</source>
        <translation>あり</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>なし</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>出力 %1 Hz（比率でエンジンを選ぶ）</source>
        <translation>出力 %1 Hz（比率でエンジンを選ぶ）</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>出力 2倍（設計どおり）</source>
        <translation>出力 2倍（設計どおり）</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>精度優先モード</source>
        <translation>精度優先モード</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>従来の演算</source>
        <translation>従来の演算</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>モノはモノのまま</source>
        <translation>モノはモノのまま</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>モノは2チャンネルに（設計どおり）</source>
        <translation>モノは2チャンネルに（設計どおり）</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>EXTENSIBLE・浮動小数点の入力: %1</source>
        <translation>EXTENSIBLE・浮動小数点の入力: %1</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>RF64: %1</source>
        <translation>RF64: %1</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>メタデータ: %1</source>
        <translation>メタデータ: %1</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>ディザ: %1</source>
        <translation>ディザ: %1</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>スレッド: %1</source>
        <translation>スレッド: %1</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line, before the settings</extracomment>
        <source>設定: </source>
        <translation>設定: </translation>
    </message>
    <message>
        <extracomment>between the settings of the log&apos;s line</extracomment>
        <source>、</source>
        <translation>、</translation>
    </message>
</context>
<context>
    <name>Batch</name>
    <message>
        <extracomment>the window&apos;s title</extracomment>
        <source>一括変換</source>
        <translation>一括変換</translation>
    </message>
    <message>
        <extracomment>column</extracomment>
        <source>ファイル</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <extracomment>column</extracomment>
        <source>状態</source>
        <translation>状態</translation>
    </message>
    <message>
        <extracomment>button</extracomment>
        <source>中止</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>待機中</source>
        <translation>待機中</translation>
    </message>
    <message>
        <source>変換中 %1%</source>
        <translation>変換中 %1%</translation>
    </message>
    <message>
        <source>%1bit float</source>
        <translation>%1bit float</translation>
    </message>
    <message>
        <source>%1bit</source>
        <translation>%1bit</translation>
    </message>
    <message>
        <extracomment>after the engine</extracomment>
        <source>・精度優先</source>
        <translation>・精度優先</translation>
    </message>
    <message>
        <extracomment>after the engine</extracomment>
        <source>・従来の演算</source>
        <translation>・従来の演算</translation>
    </message>
    <message>
        <extracomment>%1 rate, %2 channels, %3 depth, %4 frames, %5 seconds taken, %6 engine</extracomment>
        <source>完了 — %1 Hz、%2 ch、%3、%4 frames、%5 秒、%6</source>
        <translation>完了 — %1 Hz、%2 ch、%3、%4 frames、%5 秒、%6</translation>
    </message>
    <message>
        <source>、クリップ %1</source>
        <translation>、クリップ %1</translation>
    </message>
    <message>
        <source>失敗 — 変換されませんでした</source>
        <translation>失敗 — 変換されませんでした</translation>
    </message>
    <message>
        <extracomment>%1: why</extracomment>
        <source>失敗 — %1</source>
        <translation>失敗 — %1</translation>
    </message>
    <message>
        <source>詳しくはログ（Log表示）を見てください。</source>
        <translation>詳しくはログ（Log表示）を見てください。</translation>
    </message>
    <message>
        <source>スキップ — 中止しました</source>
        <translation>スキップ — 中止しました</translation>
    </message>
    <message>
        <source>スキップ — 既存の保存ファイルを残しました</source>
        <translation>スキップ — 既存の保存ファイルを残しました</translation>
    </message>
    <message>
        <source>スキップ — 保存ファイルが既にあります</source>
        <translation>スキップ — 保存ファイルが既にあります</translation>
    </message>
    <message>
        <extracomment>the summary line at the end</extracomment>
        <source>%1 件変換、%2 件失敗、%3 件スキップ</source>
        <translation>%1 件変換、%2 件失敗、%3 件スキップ</translation>
    </message>
</context>
</TS>
